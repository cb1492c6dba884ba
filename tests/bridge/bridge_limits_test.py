#!/usr/bin/env python3
"""The meeting point's bridge (scripts/bridge.py) between a page and a desktop
host, with the page played by aiortc here and the desktop host by another
bridge program driven through its pipe, so that the test sees every byte on
both sides: messages and notes pass unchanged on their channels both ways;
one address holds at most its share of bridged connections and gets it back
when one ends, and the bridge holds at most its share in all; a message larger than the game's largest, more bytes a second
than a machine sends, or more waiting than the bridge keeps ends the
connection, and so does the desktop's side ending.

Runs in a network namespace of its own (bridge_harness.py); exit 77 where it
cannot make one (not root).

Usage: bridge_limits_test.py BRIDGE_PROGRAM WORK_DIR
"""
import asyncio
import os
import sys

# Nothing written beside the sources: no compiled copies of the modules.
sys.dont_write_bytecode = True

from bridge_harness import (CLIENT_ADDRESSES, DesktopHost, Page, Server,  # noqa: E402
                            bridged_page, check, inside_own_namespace)
import bridge  # noqa: E402
import aiohttp  # noqa: E402


async def messages_pass_unchanged(session, server, desktop, code):
    page, number = await bridged_page(session, server, desktop, code)
    largest = bytes(range(256)) * (bridge.MESSAGE_LIMIT_BYTES // 256)
    cases = [('reliable', bridge.RELIABLE, b'\x01hello'), ('reliable', bridge.RELIABLE, largest),
             ('fast', bridge.UNRELIABLE, b'\x08horizon'),
             ('page', bridge.RELIABLE, '{"hidden":true}')]
    for label, kind, data in cases:
        page.channels[label].send(data)
        got = await desktop.expect_frame(kind, number)
        check(got == (data.encode() if isinstance(data, str) else data),
              f'{label} from the page reached the desktop changed')
    for kind, label, data in ((bridge.RELIABLE, 'reliable', b'\x03welcome'),
                              (bridge.UNRELIABLE, 'fast', b'\x08horizons'),
                              (bridge.RELIABLE, 'reliable', largest)):
        desktop.send(kind, number, data)
        check(await page.take() == (label, data), f'{label} from the desktop changed')
    # The desktop's side ending ends the page's.
    desktop.send(bridge.CLOSE, number)
    await desktop.expect_frame(bridge.DISCONNECTED, number)
    await page.ended()
    await page.leave()
    return 'messages and notes both ways unchanged; the desktop leaving ends the page'


async def one_address_share(session, server, desktop, code):
    pages = [await bridged_page(session, server, desktop, code)
             for _ in range(bridge.MOST_BRIDGED_PER_ADDRESS)]
    refused = Page()
    answer = await refused.join(session, server, code)
    check(answer == {'op': 'error', 'text': bridge.Bridge.REFUSAL},
          f'a page over its address\'s share: {answer}')
    await refused.leave()
    # One leaving gives its place back.
    first, number = pages[0]
    await first.leave()
    await desktop.expect_frame(bridge.DISCONNECTED, number)
    pages[0] = await bridged_page(session, server, desktop, code)
    for page, number in pages:
        await page.leave()
        await desktop.expect_frame(bridge.DISCONNECTED, number)
    return f'{bridge.MOST_BRIDGED_PER_ADDRESS} bridged pages from one address, no more'


async def bridged_in_all(_session, server, desktop, code):
    # Each address's full share, until the bridge holds as many as it may.
    shares, pages = [], []
    for address in CLIENT_ADDRESSES:
        shares.append(aiohttp.ClientSession(
            connector=aiohttp.TCPConnector(local_addr=(address, 0))))
    try:
        for session in shares[:-1]:
            for _ in range(bridge.MOST_BRIDGED_PER_ADDRESS):
                if len(pages) < bridge.MOST_BRIDGED:
                    pages.append(await bridged_page(session, server, desktop, code))
        check(len(pages) == bridge.MOST_BRIDGED, f'{len(pages)} bridged')
        refused = Page()
        answer = await refused.join(shares[-1], server, code)
        check(answer == {'op': 'error', 'text': bridge.Bridge.REFUSAL},
              f'a page over the bridge\'s share: {answer}')
        await refused.leave()
        for page, number in pages:
            await page.leave()
            await desktop.expect_frame(bridge.DISCONNECTED, number)
    finally:
        for session in shares:
            await session.close()
    return f'{bridge.MOST_BRIDGED} bridged pages in all, no more'


async def too_much_ends_it(session, server, desktop, code):
    floods = [
        ('a message over the largest', lambda page: page.channels['reliable'].send(
            bytes(bridge.MESSAGE_LIMIT_BYTES + 1))),
        ('a note over the largest', lambda page: page.channels['page'].send(
            '{"hidden":true' + ' ' * bridge.NOTE_LIMIT_BYTES + '}')),
        ('more than a burst', lambda page: [page.channels['reliable'].send(bytes(16384))
                                            for _ in range(bridge.BURST_BYTES // 16384 + 2)]),
    ]
    for what, flood in floods:
        page, number = await bridged_page(session, server, desktop, code)
        flood(page)
        # What came before the flood may come; then the end.
        while (await desktop.next())[:2] != (bridge.DISCONNECTED, number):
            pass
        await page.ended()
        await page.leave()
    return 'an oversized message or note, or a flood, ends the connection'


async def main(program, work):
    server = await Server().start(program, work)
    desktop = None
    try:
        code = 'ACDEFGHJKM'
        desktop = await DesktopHost().start(program, server, code)
        async with aiohttp.ClientSession() as session:
            for case in (messages_pass_unchanged, one_address_share, too_much_ends_it,
                         bridged_in_all):
                print(f'ok   {await case(session, server, desktop, code)}', flush=True)
    finally:
        if desktop is not None:
            await desktop.stop()
        await server.stop()


if __name__ == '__main__':
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    inside_own_namespace()
    os.makedirs(sys.argv[2], exist_ok=True)
    asyncio.run(main(os.path.abspath(sys.argv[1]), sys.argv[2]))
