#!/usr/bin/env python3
"""The delay the meeting point's bridge adds between a page and a desktop:
round trips of game-sized messages (40 bytes, 60 a second, as horizons and
keys go) from a page (aiortc) through the bridge to a desktop host (a bridge
program that echoes them through its pipe) and back, on the reliable and on
the unreliable channel; against the same echo between two bridge programs
over ENet alone. Prints the median, the 99th percentile and the worst round
trip of each, and the CPU share of one core and the memory of the meeting
point (its server and its bridge program) meanwhile. In a network namespace
of its own (tests/bridge/bridge_harness.py; needs root).

Usage: bench/bridge_delay.py [BRIDGE_PROGRAM]   (default: build-bench/boundarium-bridge)
MESSAGES=N messages on each channel (600).
"""
import asyncio
import os
import statistics
import struct
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'tests', 'bridge'))
sys.dont_write_bytecode = True

from bridge_harness import (ADDRESS, DesktopHost, Server, bridged_page,  # noqa: E402
                            inside_own_namespace)
import aiohttp  # noqa: E402
import bridge  # noqa: E402

MESSAGES = int(os.environ.get('MESSAGES', '600'))
INTERVAL_S = 1 / 60
MESSAGE = struct.Struct('>Qd24x')  # a number, when it was sent, and padding: 40 bytes


def figures(name, round_trips_s):
    ms = sorted(value * 1000 for value in round_trips_s)
    p99 = ms[min(len(ms) - 1, int(len(ms) * 0.99))]
    print(f'{name:<34} {len(ms):>5} of {MESSAGES}   p50 {statistics.median(ms):6.2f} ms   '
          f'p99 {p99:6.2f} ms   worst {ms[-1]:6.2f} ms', flush=True)


class Usage:
    """CPU time and memory of processes, read from /proc."""

    def __init__(self, pids):
        self.pids = pids
        self.ticks = os.sysconf('SC_CLK_TCK')
        self.start = (time.monotonic(), self.cpu_s())

    def cpu_s(self):
        total = 0
        for pid in self.pids:
            with open(f'/proc/{pid}/stat') as stat:
                fields = stat.read().rsplit(')', 1)[1].split()
            total += int(fields[11]) + int(fields[12])
        return total / self.ticks

    def rss_mb(self):
        total = 0
        for pid in self.pids:
            with open(f'/proc/{pid}/status') as status:
                for line in status:
                    if line.startswith('VmRSS:'):
                        total += int(line.split()[1])
        return total / 1024

    def say(self):
        wall = time.monotonic() - self.start[0]
        share = (self.cpu_s() - self.start[1]) / wall * 100
        print(f'meeting point (server and bridge program): {share:.1f} % of one core, '
              f'{self.rss_mb():.0f} MB resident', flush=True)


async def echo(desktop):
    """The desktop host sends back whatever comes, on the channel it came on."""
    while True:
        try:
            kind, number, payload = await desktop.next()
        except asyncio.TimeoutError:
            continue
        except asyncio.IncompleteReadError:
            return  # the program has ended
        if kind in (bridge.RELIABLE, bridge.UNRELIABLE):
            desktop.send(kind, number, payload)


async def timed(send, replies, count):
    """Round trips of `count` messages sent by send(bytes) every INTERVAL_S,
    their echoes coming into the queue `replies`."""
    sent_at = {}
    round_trips = []

    async def receive():
        while len(round_trips) < count:
            data = await replies.get()
            number, _ = MESSAGE.unpack(data)
            if number in sent_at:
                round_trips.append(time.perf_counter() - sent_at.pop(number))

    receiving = asyncio.ensure_future(receive())
    for number in range(count):
        sent_at[number] = time.perf_counter()
        send(MESSAGE.pack(number, sent_at[number]))
        await asyncio.sleep(INTERVAL_S)
    try:
        await asyncio.wait_for(receiving, 2.0)
    except asyncio.TimeoutError:
        pass  # unreliable messages may be lost
    return round_trips


async def through_the_bridge(program, work):
    server = await Server().start(program, work)
    desktop = await DesktopHost().start(program, server, 'ACDEFGHJKM')
    bridge_pids = [int(pid) for pid in os.listdir('/proc') if pid.isdigit() and
                   _parent(int(pid)) == server.process.pid]
    usage = Usage([server.process.pid, *bridge_pids])
    echoing = None
    try:
        async with aiohttp.ClientSession() as session:
            page, _ = await bridged_page(session, server, desktop, 'ACDEFGHJKM')
            echoing = asyncio.ensure_future(echo(desktop))
            queues = {'reliable': asyncio.Queue(), 'fast': asyncio.Queue()}

            async def sort_replies():
                while True:
                    try:
                        label, data = await page.take()
                    except asyncio.TimeoutError:
                        continue
                    queues[label].put_nowait(data)

            sorting = asyncio.ensure_future(sort_replies())
            for label in ('reliable', 'fast'):
                figures(f'page - bridge - desktop, {label}',
                        await timed(page.channels[label].send, queues[label], MESSAGES))
            usage.say()
            sorting.cancel()
            await page.leave()
    finally:
        if echoing is not None:
            echoing.cancel()
            await asyncio.gather(echoing, return_exceptions=True)
        await desktop.stop()
        await server.stop()


def _parent(pid):
    try:
        with open(f'/proc/{pid}/stat') as stat:
            return int(stat.read().rsplit(')', 1)[1].split()[1])
    except OSError:
        return None


async def enet_alone(program):
    """Two bridge programs: one expects, the other connects; the first echoes."""
    async def start():
        process = await asyncio.create_subprocess_exec(
            program, '--address', ADDRESS, stdin=asyncio.subprocess.PIPE,
            stdout=asyncio.subprocess.PIPE)
        return process

    async def next_frame(process):
        length, kind, number = bridge.FRAME_HEAD.unpack(
            await process.stdout.readexactly(bridge.FRAME_HEAD.size))
        return kind, number, await process.stdout.readexactly(length - 3)

    host, guest = await start(), await start()
    ports = [int((await next_frame(p))[2]) for p in (host, guest)]
    host.stdin.write(bridge.frame(bridge.EXPECT, 1, f'{ADDRESS}:{ports[1]}'.encode()))
    guest.stdin.write(bridge.frame(bridge.CONNECT, 1, f'{ADDRESS}:{ports[0]}'.encode()))
    for process in (host, guest):
        kind, _, _ = await next_frame(process)
        assert kind == bridge.CONNECTED, kind
    queues = {bridge.RELIABLE: asyncio.Queue(), bridge.UNRELIABLE: asyncio.Queue()}

    async def host_echoes():
        while True:
            kind, number, payload = await next_frame(host)
            if kind in queues:
                host.stdin.write(bridge.frame(kind, number, payload))

    async def guest_hears():
        while True:
            kind, _, payload = await next_frame(guest)
            if kind in queues:
                queues[kind].put_nowait(payload)

    tasks = [asyncio.ensure_future(host_echoes()), asyncio.ensure_future(guest_hears())]
    for kind, label in ((bridge.RELIABLE, 'reliable'), (bridge.UNRELIABLE, 'unreliable')):
        figures(f'ENet alone (two programs), {label}', await timed(
            lambda data, kind=kind: guest.stdin.write(bridge.frame(kind, 1, data)),
            queues[kind], MESSAGES))
    for task in tasks:
        task.cancel()
    for process in (host, guest):
        process.stdin.close()
        await process.wait()


async def main(program):
    with tempfile.TemporaryDirectory() as work:
        await enet_alone(program)
        await through_the_bridge(program, work)


if __name__ == '__main__':
    default = os.path.join(HERE, '..', 'build-bench', 'boundarium-bridge')
    program = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else default)
    inside_own_namespace()
    asyncio.run(main(program))
