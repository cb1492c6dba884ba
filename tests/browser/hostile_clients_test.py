#!/usr/bin/python3
"""./web's server against clients that mean it harm: one address trying to
take every room and socket, guessing join codes, a socket that stops reading
or answers no ping, connections that never finish their request head, and
more connections than one address, or all of them, may have.

The signalling is driven as a hostile page would drive it (aiohttp's client,
and raw sockets where a page could not behave so badly); the HTTP side with
raw sockets. Clients connect from loopback addresses of their own (all of
127.0.0.0/8 is this machine), since the server counts its clients by address.
Each server runs on a free port of 127.0.0.1 and must stop on SIGTERM without
a word on stderr.
Usage: hostile_clients_test.py   (with Debian's python3, which has python3-aiohttp)
"""
import asyncio
import base64
import os
import re
import signal
import socket
import sys
import tempfile
import time

import aiohttp

from signalling_test import SOURCE_DIR
sys.path.insert(0, os.path.join(SOURCE_DIR, 'scripts'))
from address_limits import client_address  # noqa: E402
from signalling_test import (ROOMS_PER_ADDRESS, SOCKETS_PER_ADDRESS, WAIT_S, Failure, Server,
                             Session, Sources, check, grouped)

NO_MATCH = 'No match has the code {}: it may have started, or ended.'
SOCKETS_FROM_ADDRESS = (f'Your address has {SOCKETS_PER_ADDRESS} connections open here, as many '
                        'as one address may; close one and try again.')
ROOMS_FROM_ADDRESS = (f'Your address hosts {ROOMS_PER_ADDRESS} matches already, as many as one '
                      'address may; close one and try again.')
WRONG_CODES_WAIT = 'Too many joins with a wrong code came from your address: try again in {}.'
JOINS_PER_ADDRESS = 12
JOINS_IN_ALL = 300
JOINS_FROM_ADDRESS = 'Too many joins came from your address: at most 12 in {} seconds'
JOINS_BUSY = 'The server has too many joins to look at; try again in a minute.'
# The waits after an address's 1st, 2nd, ... failed join, in seconds.
FAILED_JOIN_WAITS_S = (0, 0, 0, 1, 2, 4, 8, 16, 32, 60)
CONNECTIONS_PER_ADDRESS = 32
CONNECTIONS_IN_ALL = 512
HTTP_FROM_ADDRESS = 'Too many connections from your address are open here'
HTTP_IN_ALL = 'The server has too many connections open; try again later.'
# A code of the right form that no room has (but once in 20**10).
NOT_A_ROOM = 'ACDEF-GHJKM'


def other_code(code):
    """A well-formed code that is not this one."""
    letters = 'ACDEFGHJKMNPRTUVWXYZ'
    return code[:-1] + letters[(letters.index(code[-1]) + 1) % len(letters)]


class RawConnection:
    """A TCP connection to the server that does only what the test says: sends
    bytes, reads them or leaves them unread."""

    def __init__(self, connection):
        self.connection = connection
        self.unread = b''

    @classmethod
    async def open(cls, server, source, receive_buffer_bytes=None):
        connection = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        try:
            if receive_buffer_bytes:
                connection.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, receive_buffer_bytes)
            connection.bind((source, 0))
            connection.setblocking(False)
            loop = asyncio.get_running_loop()
            await asyncio.wait_for(loop.sock_connect(connection, (server.address, server.port)),
                                   WAIT_S)
        except BaseException:
            connection.close()
            raise
        return cls(connection)

    async def send(self, data):
        await asyncio.get_running_loop().sock_sendall(self.connection, data)

    async def read_some(self, timeout_s=WAIT_S):
        data = await asyncio.wait_for(
            asyncio.get_running_loop().sock_recv(self.connection, 65536), timeout_s)
        if not data:
            raise Failure('the server closed the connection')
        self.unread += data

    async def read_until(self, end):
        while end not in self.unread:
            await self.read_some()
        head, _, self.unread = self.unread.partition(end)
        return head

    async def outcome(self, within_s):
        """'reset' or 'closed' once the server drops or closes the connection
        (what comes before is read and thrown away), 'open' if it is still
        open within_s later."""
        loop = asyncio.get_running_loop()
        deadline = loop.time() + within_s
        try:
            while True:
                data = await asyncio.wait_for(loop.sock_recv(self.connection, 65536),
                                              max(0.0, deadline - loop.time()))
                if not data:
                    return 'closed'
        except ConnectionResetError:
            return 'reset'
        except asyncio.TimeoutError:
            return 'open'

    async def response(self):
        """The status and body of a whole response that ends the connection."""
        while True:
            try:
                data = await asyncio.wait_for(
                    asyncio.get_running_loop().sock_recv(self.connection, 65536), WAIT_S)
            except asyncio.TimeoutError:
                raise Failure(f'no whole response came within {WAIT_S:g} s: '
                              f'{self.unread[:80]!r}') from None
            if not data:
                break
            self.unread += data
        head, _, body = self.unread.partition(b'\r\n\r\n')
        return int(head.split()[1]), body.decode('utf-8', 'replace')

    async def get(self, path='/'):
        """A GET that keeps the connection: the status, the body read whole."""
        await self.send(f'GET {path} HTTP/1.1\r\nHost: x\r\n\r\n'.encode())
        head = await self.read_until(b'\r\n\r\n')
        length = int(re.search(rb'(?i)content-length: *(\d+)', head).group(1))
        while len(self.unread) < length:
            await self.read_some()
        self.unread = self.unread[length:]
        return int(head.split()[1])

    def close(self):
        self.connection.close()


class RawSignal(RawConnection):
    """A signalling socket spoken by hand: the handshake, masked frames out,
    frames read only when the test reads them."""

    async def handshake(self, server):
        key = base64.b64encode(os.urandom(16)).decode()
        await self.send((f'GET /signal HTTP/1.1\r\nHost: {server.address}:{server.port}\r\n'
                         'Upgrade: websocket\r\nConnection: Upgrade\r\n'
                         f'Sec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n\r\n').encode())
        head = await self.read_until(b'\r\n\r\n')
        check(head.split()[1] == b'101', f'the WebSocket handshake: {head[:60]!r}')
        return self

    async def send_text(self, text):
        payload = text.encode()
        length = len(payload)
        if length < 126:
            head = bytes([0x81, 0x80 | length])
        elif length < 65536:
            head = bytes([0x81, 0x80 | 126]) + length.to_bytes(2, 'big')
        else:
            head = bytes([0x81, 0x80 | 127]) + length.to_bytes(8, 'big')
        mask = os.urandom(4)
        await self.send(head + mask + bytes(byte ^ mask[i % 4] for i, byte in enumerate(payload)))

    async def next_text(self):
        """The next text frame's text (pings are left unanswered)."""
        while True:
            while len(self.unread) < 2:
                await self.read_some()
            opcode, length = self.unread[0] & 0x0f, self.unread[1] & 0x7f
            start = {126: 4, 127: 10}.get(length, 2)
            while len(self.unread) < start:
                await self.read_some()
            if length >= 126:
                length = int.from_bytes(self.unread[2:start], 'big')
            while len(self.unread) < start + length:
                await self.read_some()
            payload, self.unread = (self.unread[start:start + length],
                                    self.unread[start + length:])
            if opcode == 0x1:
                return payload.decode()


async def raw_host(server, source, receive_buffer_bytes=None):
    """A host that reads its room's code and then whatever the test says."""
    host = await RawSignal.open(server, source, receive_buffer_bytes)
    await host.handshake(server)
    await host.send_text('{"op":"host","machines":4}')
    room = await host.next_text()
    code = re.search(r'"code":"([A-Z]{10})"', room)
    check(code, f'hosting by hand: {room!r} came')
    return host, code.group(1)


async def try_join(session, code):
    """A join's answer: 'joined', or the error's text."""
    guest = await session.connect()
    await guest.send({'op': 'join', 'code': code})
    got = await guest.next()
    if isinstance(got, dict) and got.get('op') == 'joined':
        return 'joined', guest
    await guest.close()
    check(isinstance(got, dict) and got.get('op') == 'error', f'a join: {got!r} came')
    return got['text'], None


class HostNotRead:
    """For session.join, which looks for the host to be told of its guest: a
    host that the test does not read."""

    async def expect(self, *_):
        pass


async def join_and_leave(session, code, host):
    """A guest joins and goes again; the host sees both."""
    answer, guest = await try_join(session, code)
    check(answer == 'joined', f'a join within the bounds: {answer!r}')
    got = await host.next()
    check(got.get('op') == 'guest', f'the host told of a guest: {got!r}')
    await guest.close()
    got = await host.next()
    check(got.get('op') == 'gone', f'the host told a guest went: {got!r}')


# ---- One address cannot take everyone's places ---------------------------------

async def one_address_cannot_lock_out(session):
    hosts, refusals = [], []
    for _ in range(64):
        host = await session.connect()
        await host.send({'op': 'host', 'machines': 4})
        got = await host.next()
        if isinstance(got, dict) and got.get('op') == 'room':
            hosts.append(host)
        else:
            refusals.append(got)
            await host.close()
    check(len(hosts) == ROOMS_PER_ADDRESS and
          all(got == {'op': 'error', 'text': ROOMS_FROM_ADDRESS} for got in refusals),
          f'one address hosting 64 matches: {len(hosts)} rooms, refusals {refusals[:2]!r}')
    sockets = [await session.connect() for _ in range(SOCKETS_PER_ADDRESS - len(hosts))]
    refused = await session.connect()
    await refused.expect_error(SOCKETS_FROM_ADDRESS,
                               f'socket {SOCKETS_PER_ADDRESS + 1} of one address')
    # Everyone else still hosts and joins.
    newcomer = session.elsewhere()
    host, code = await newcomer.host(2)
    await session.elsewhere().join(code, host, 1)
    for client in hosts + sockets:
        await client.close()
    return (f'one address: {len(hosts)} rooms and {SOCKETS_PER_ADDRESS} sockets at most; '
            'another still hosts and joins')


# ---- Guessing codes ---------------------------------------------------------------

async def guessing_as_fast_as_it_can(session):
    """One address joins with codes no room has as fast as the server answers."""
    run_s = 8.0
    started = time.monotonic()
    tried, refused = [], 0
    while time.monotonic() - started < run_s:
        answer, _ = await try_join(session, NOT_A_ROOM)
        if answer == NO_MATCH.format(NOT_A_ROOM):
            tried.append(time.monotonic() - started)
        else:
            check(answer.startswith(WRONG_CODES_WAIT.split('{')[0]), f'a guess: {answer!r}')
            refused += 1
    # The waits after the failures: a code is not looked at before its wait ended.
    for number in range(1, len(tried)):
        wait_s = FAILED_JOIN_WAITS_S[number - 1]
        check(tried[number] - tried[number - 1] >= wait_s - 0.2,
              f'code {number + 1} was tried {tried[number] - tried[number - 1]:.2f} s after the '
              f'one before (want at least {wait_s} s): {tried!r}')
    check(5 <= len(tried) <= 7, f'{len(tried)} codes tried in {run_s:g} s (want 5 to 7)')
    return (f'{len(tried)} codes tried in {run_s:g} s from one address, '
            f'{refused} joins refused meanwhile, at {", ".join(f"{t:.1f}" for t in tried)} s')


async def right_code_waits_too(session):
    """After failed joins even the right code waits; other addresses do not."""
    host, code = await session.elsewhere().host(4)
    for number in range(4):
        answer, _ = await try_join(session, other_code(code) if number % 2 else 'QQQQQ')
        check(answer != 'joined', f'a wrong code joined: {answer!r}')
    answer, _ = await try_join(session, grouped(code))
    check(answer == WRONG_CODES_WAIT.format('1 second'),
          f'the right code just after 4 wrong ones: {answer!r}')
    answer, guest = await try_join(session.elsewhere(), code)
    check(answer == 'joined', f'the right code from another address meanwhile: {answer!r}')
    await asyncio.sleep(1.1)
    answer, guest = await try_join(session, code)
    check(answer == 'joined', f'the right code once the wait was over: {answer!r}')
    await host.close()
    return 'after 4 wrong codes even the right one waits 1 s; other addresses do not'


async def joins_per_address_window(session):
    """At most 12 joins in the (shortened) window from one address, right code or not."""
    window_s = 4.0
    host, code = await session.elsewhere().host(4)
    for _ in range(JOINS_PER_ADDRESS):
        await join_and_leave(session, code, host)
    answer, _ = await try_join(session, code)
    check(answer.startswith(JOINS_FROM_ADDRESS.format(f'{window_s:g}')),
          f'join {JOINS_PER_ADDRESS + 1} within the window: {answer!r}')
    await asyncio.sleep(window_s + 0.1)
    await join_and_leave(session, code, host)
    await host.close()
    return f'{JOINS_PER_ADDRESS} joins in {window_s:g} s from one address, then a wait'


async def joins_in_all(session):
    """300 joins a minute in all: an address that joined none waits too."""
    addresses = JOINS_IN_ALL // JOINS_PER_ADDRESS

    async def twelve_joins(place):
        host, code = await place.host(4)
        for _ in range(JOINS_PER_ADDRESS):
            await join_and_leave(place, code, host)
        return host, code

    rooms = await asyncio.gather(*(twelve_joins(session.elsewhere()) for _ in range(addresses)))
    answer, _ = await try_join(session, rooms[0][1])
    check(answer == JOINS_BUSY, f'join {JOINS_IN_ALL + 1} in all: {answer!r}')
    for host, _ in rooms:
        await host.close()
    return f'{JOINS_IN_ALL} joins from {addresses} addresses, then every address waits'


# ---- Sockets that do not read --------------------------------------------------------

async def reader_that_never_reads(session):
    """A host that reads nothing while its guests send it 4.7 MB is dropped, and
    no longer counts against its address."""
    address = session.elsewhere()
    host, code = await raw_host(session.server, address.source, receive_buffer_bytes=4096)
    others = [await address.connect() for _ in range(SOCKETS_PER_ADDRESS - 1)]
    guests = [await session.join(code, HostNotRead(), peer) for peer in (1, 2, 3)]
    data = 'x' * 16300
    started = time.monotonic()
    for guest in guests:
        try:
            for _ in range(99):
                await guest.send({'op': 'signal', 'to': 0, 'data': data})
        except ConnectionResetError:
            pass  # the room closed under it
    for guest in guests:
        # The guests are told, unless they are still sending when their sockets close.
        got = await guest.next()
        check(got in ({'op': 'closed'}, 'closed'), f'a guest of the host that reads nothing: '
                                                  f'{got!r} came (want the room closed)')
    dropped_s = time.monotonic() - started
    answer, _ = await try_join(session.elsewhere(), code)
    check(answer == NO_MATCH.format(grouped(code)), f'the room of the host that reads nothing: '
                                                    f'a join got {answer!r}')
    outcome = await host.outcome(WAIT_S)
    check(outcome == 'reset', f'the host that reads nothing: its connection is {outcome}')
    # Its place is free at once.
    again, _ = await address.host(2)
    for client in others + [again]:
        await client.close()
    host.close()
    return (f'the host that read nothing was dropped (reset) {dropped_s:.1f} s after its '
            'guests sent it 4.7 MB; its address hosts again')


async def reader_that_never_reads_closed(session):
    """A host that reads nothing, with less waiting for it than would drop it,
    is closed when its room expires (1 s here); the close cannot go out, so it
    is dropped within the close's wait (5 s) and stops counting."""
    address = session.elsewhere()
    host, code = await raw_host(session.server, address.source, receive_buffer_bytes=4096)
    others = [await address.connect() for _ in range(SOCKETS_PER_ADDRESS - 1)]
    guest = await session.join(code, HostNotRead(), 1)
    for _ in range(15):
        await guest.send({'op': 'signal', 'to': 0, 'data': 'x' * 16300})
    await guest.expect({'op': 'closed'}, 'the room expired')
    # Not a byte read from the host (reading would let the close go out): its
    # address hosts again once it no longer counts.
    started = time.monotonic()
    while True:
        again = await address.connect()
        await again.send({'op': 'host', 'machines': 2})
        got = await again.next()
        if isinstance(got, dict) and got.get('op') == 'room':
            break
        check(got == {'op': 'error', 'text': SOCKETS_FROM_ADDRESS}, f'hosting: {got!r} came')
        check(time.monotonic() - started < WAIT_S,
              f'the host that reads nothing still counts {WAIT_S:g} s after its room expired')
        await asyncio.sleep(0.25)
    dropped_s = time.monotonic() - started
    outcome = await host.outcome(WAIT_S)
    check(outcome == 'reset', f'the host that reads nothing, closed: its connection is {outcome}')
    for client in others + [again]:
        await client.close()
    host.close()
    return (f'the host that read nothing was dropped (reset) {dropped_s:.1f} s after its room '
            'expired; its address hosts again')


async def silent_reader_dropped(session):
    """A host that neither reads nor answers pings (pings every 1 s here) is
    dropped: its guests are told the room closed."""
    host, code = await raw_host(session.server, session.source, receive_buffer_bytes=4096)
    guest = await session.elsewhere().join(code, HostNotRead(), 1)
    started = time.monotonic()
    await guest.expect({'op': 'closed'}, 'a host that answers no ping')
    dropped_s = time.monotonic() - started
    outcome = await host.outcome(WAIT_S)
    check(outcome == 'reset', f'a host that answers no ping: its connection is {outcome}')
    host.close()
    return f'a host answering no ping was dropped (reset) {dropped_s:.1f} s after its guest came'


async def live_sockets_kept(session):
    """Sockets that answer the pings stay, three times the interval and more."""
    host, code = await session.host(2)
    guest = await session.elsewhere().join(code, host, 1)
    # aiohttp answers pings while a receive waits.
    quiet = [asyncio.ensure_future(client.next()) for client in (host, guest)]
    await asyncio.sleep(3.5)
    came = [waiting.result() for waiting in quiet if waiting.done()]
    check(not came, f'sockets that answer pings, after 3.5 s: {came!r} came')
    await guest.send({'op': 'signal', 'to': 0, 'data': 'still here'})
    got = await quiet[0]
    check(got == {'op': 'signal', 'from': 1, 'data': 'still here'},
          f'after 3.5 s of pings: {got!r}')
    quiet[1].cancel()
    await host.close()
    return 'host and guest answering pings for 3.5 s still relay'


# ---- Request heads -------------------------------------------------------------------

async def trickle(connection, data, interval_s):
    try:
        for byte in data:
            await connection.send(bytes([byte]))
            await asyncio.sleep(interval_s)
    except OSError:
        pass  # closed by the server


async def slow_heads_cut(session):
    """Connections that never finish a request head are cut within the wait
    (1 s here): silent ones, ones sending a byte every 0.2 s, and ones doing so
    for the next request on a kept connection."""
    server = session.server
    slow_head = b'GET / HTTP/1.1\r\nHost: x\r\nX-Slow: ' + b'y' * 200 + b'\r\n\r\n'
    kinds = ('silent', 'slow head', 'slow second head')

    async def one(kind, source):
        connection = await RawConnection.open(server, source)
        sending = None
        try:
            if kind == 'slow second head':
                status = await connection.get('/')
                check(status == 200, f'the first request of a kept connection: {status}')
            if kind != 'silent':
                sending = asyncio.ensure_future(trickle(connection, slow_head, 0.2))
            started = time.monotonic()
            outcome = await connection.outcome(4.0)
            return kind, outcome, time.monotonic() - started
        finally:
            if sending:
                sending.cancel()
            connection.close()

    places = [session.elsewhere().source for _ in range(3)]
    results = await asyncio.gather(*(one(kinds[number % 3], places[number // 3 % 3])
                                     for number in range(30)))
    still_open = [result for result in results if result[1] == 'open']
    check(not still_open, f'{len(still_open)} of {len(results)} slow connections still open '
                          f'after 4 s: {still_open[:3]!r}')
    slowest_s = max(result[2] for result in results)
    return f'{len(results)} connections with slow heads cut within {slowest_s:.1f} s (wait 1 s)'


async def prompt_requests_kept(session):
    """Whole heads in time keep the connection; a WebSocket outlives the wait."""
    connection = await RawConnection.open(session.server, session.source)
    first = await connection.get('/')
    await asyncio.sleep(0.5)
    second = await connection.get('/')
    connection.close()
    check((first, second) == (200, 200), f'two requests 0.5 s apart: {first}, {second}')
    host, code = await session.host(2)
    await asyncio.sleep(2.0)
    guest = await session.elsewhere().join(code, host, 1)
    await guest.send({'op': 'signal', 'to': 0, 'data': 'later'})
    await host.expect({'op': 'signal', 'from': 1, 'data': 'later'}, 'a socket 2 s old')
    await host.close()
    return 'two requests 0.5 s apart on one connection; a signalling socket 2 s old relays'


# ---- Connections per address and in all ------------------------------------------------

async def refused_with(connection, text):
    status, body = await connection.response()
    check(status == 503 and text in body, f'a connection over the bound: {status} {body!r}')


async def connections_bounded(session):
    server = session.server
    # WebSockets count with the rest.
    sockets = [await session.connect() for _ in range(SOCKETS_PER_ADDRESS)]
    idle = [await RawConnection.open(server, session.source)
            for _ in range(CONNECTIONS_PER_ADDRESS - SOCKETS_PER_ADDRESS)]
    over = await RawConnection.open(server, session.source)
    await refused_with(over, HTTP_FROM_ADDRESS)
    over.close()
    elsewhere = await RawConnection.open(server, session.elsewhere().source)
    check(await elsewhere.get('/') == 200, 'another address while one is at its bound')
    elsewhere.close()
    idle.pop().close()
    again = await admitted(server, session.source)
    for socket_client in sockets:
        await socket_client.close()
    for connection in idle + [again]:
        connection.close()
    # Every place taken, from as many addresses as it needs.
    places = [session.elsewhere() for _ in range(CONNECTIONS_IN_ALL // CONNECTIONS_PER_ADDRESS)]
    taken = [await admitted(server, place.source)
             for place in places for _ in range(CONNECTIONS_PER_ADDRESS)]
    newcomer = session.elsewhere().source
    over = await RawConnection.open(server, newcomer)
    await refused_with(over, HTTP_IN_ALL)
    over.close()
    taken.pop().close()
    last = await admitted(server, newcomer)
    for connection in taken + [last]:
        connection.close()
    return (f'{CONNECTIONS_PER_ADDRESS} connections from one address (WebSockets with them), '
            f'{CONNECTIONS_IN_ALL} in all from {len(places)} addresses; places come free')


async def admitted(server, source):
    """A kept connection that a request went through, once the server has a
    place for it."""
    for _ in range(50):
        connection = await RawConnection.open(server, source)
        try:
            if await connection.get('/') == 200:
                return connection
        except (Failure, OSError):
            pass
        connection.close()
        await asyncio.sleep(0.05)
    raise Failure('no place came free')


# A peer's address, what it is counted as: one machine or home network of
# IPv6 has a whole /64, and it may choose any address in it.
ADDRESSES = [
    (('192.0.2.7', 5000), '192.0.2.7'),
    (('::ffff:192.0.2.7', 5000, 0, 0), '192.0.2.7'),
    (('2001:db8:1:2:aaaa:bbbb:cccc:dddd', 5000, 0, 0), '2001:db8:1:2::/64'),
    (('2001:db8:1:2::1', 5000, 0, 0), '2001:db8:1:2::/64'),
    (('2001:db8:1:3::1', 5000, 0, 0), '2001:db8:1:3::/64'),
    (('fe80::1%eth0', 5000, 0, 2), 'fe80::/64'),
    (('::1', 5000, 0, 0), '::/64'),
    (None, 'unknown'),
    (('not an address', 0), 'unknown'),
]


def addresses_counted():
    for peer, counted in ADDRESSES:
        got = client_address(peer)
        check(got == counted, f'the peer {peer!r} counts as {got!r} (want {counted!r})')
    return f'{len(ADDRESSES)} peers: IPv6 by its /64, IPv4 mapped into IPv6 as IPv4'


async def stopped_quietly(server):
    """SIGTERM stops the server with exit 0 and nothing on stderr."""
    os.killpg(server.process.pid, signal.SIGTERM)
    code = await asyncio.wait_for(server.process.wait(), WAIT_S)
    errors = (await server.process.stderr.read()).decode()
    check(code == 0 and not errors, f'after SIGTERM: exit {code}, stderr {errors[-2000:]!r}')


async def main():
    failures = 0
    sources = Sources()
    with tempfile.TemporaryDirectory(prefix='hostile-clients-test-') as work:
        site = os.path.join(work, 'site')
        os.makedirs(site)
        with open(os.path.join(site, 'index.html'), 'w') as page:
            page.write('<!doctype html><title>front</title>\n')
        try:
            print(f'ok   addresses_counted: {addresses_counted()}', flush=True)
        except Failure as error:
            failures += 1
            print(f'FAIL addresses_counted: {error!r}', flush=True)
        groups = [
            (lambda: Server(site),
             [one_address_cannot_lock_out, guessing_as_fast_as_it_can, right_code_waits_too,
              reader_that_never_reads]),
            (lambda: Server(site, BKT_SIGNAL_ROOM_LIFETIME_S='1',
                            BKT_SIGNAL_FIRST_MESSAGE_WAIT_S='30'),
             [reader_that_never_reads_closed]),
            (lambda: Server(site, BKT_SIGNAL_JOIN_WINDOW_S='4'), [joins_per_address_window]),
            (lambda: Server(site), [joins_in_all]),
            (lambda: Server(site, BKT_SIGNAL_HEARTBEAT_S='1'),
             [silent_reader_dropped, live_sockets_kept]),
            (lambda: Server(site, BKT_WEB_REQUEST_HEAD_WAIT_S='1'),
             [slow_heads_cut, prompt_requests_kept]),
            (lambda: Server(site, BKT_WEB_REQUEST_HEAD_WAIT_S='60'), [connections_bounded]),
        ]
        for make_server, cases in groups:
            server = make_server()
            try:
                await server.start()
                for case in cases:
                    session = Session(server, sources)
                    try:
                        print(f'ok   {case.__name__}: {await case(session)}', flush=True)
                    except (Failure, aiohttp.ClientError, asyncio.TimeoutError,
                            OSError) as error:
                        failures += 1
                        print(f'FAIL {case.__name__}: {error!r}', flush=True)
                    finally:
                        await session.close()
                await stopped_quietly(server)
            except (Failure, asyncio.TimeoutError) as error:
                failures += 1
                print(f'FAIL the server of {cases[0].__name__}: {error!r}', flush=True)
            finally:
                server.stop()
    if failures:
        print(f'{failures} check(s) failed')
        return 1
    print('all hostile client checks passed')
    return 0


if __name__ == '__main__':
    sys.exit(asyncio.run(main()))
