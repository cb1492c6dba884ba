#!/usr/bin/env python3
"""Serves the browser version's folder, and the signalling of online matches at
/signal (./web serve runs it; it needs Debian's python3-aiohttp).

Usage: web_server.py FOLDER PORT NAME [ADDRESS] [RELAY...]   (PORT 0: any free port; NAME: for messages)
       web_server.py --check-port PORT NAME [ADDRESS]   (exit 0: the port is free now)
RELAY: --relay [--relay-port N] [--relay-ports MIN-MAX] [--relay-address A] [--relay-allow-loopback]

ADDRESS is 127.0.0.1 unless given (only this machine can reach the server then):
an IPv4 or IPv6 address, or a name that resolves to one; 0.0.0.0 serves every
machine that can reach this one. The game's code (.wasm and .js) goes out
gzip-compressed to a browser that accepts it, as a real web server sends it;
the port is taken before anything is printed, so the address printed is one
that answers. SIGINT (Ctrl+C) and SIGTERM stop it with exit 0.

Every connection, HTTP or WebSocket, goes through scripts/connection_guard.py:
at most 32 open from one client address (the connection's peer; behind a
reverse proxy, the proxy) and 512 in all, each request's head whole within 5
seconds, a connection that is closed but not read dropped after 5 seconds.
The signalling at /signal is scripts/signalling.py, with its own bounds per
address. /addresses answers {"others": [...]}: the addresses at which other
machines may reach the server (none when it listens on loopback only), so that
a page opened at 127.0.0.1 can show a join link that works elsewhere.

The meeting point answers desktops over UDP on the same port number
(meet_endpoint.py, docs/MEETING_POINT.md), in one table of rooms with the
pages' (signalling.RoomTable). With --relay it starts coturn (turn_relay.py)
on --relay-port (3478; 0: a free one), relaying on the ports MIN-MAX
(49152-65535), reached at --relay-address (the serving address unless the
machine is behind a NAT); --relay-allow-loopback lets it relay to loopback
peers, for tests on one machine. When coturn cannot start, the server says so
once and serves without a relay. With the bridge program (BKT_BRIDGE_PROGRAM
names it, else boundarium-bridge on the PATH) and python3-aiortc, a desktop and
a page play in one match through bridge.py, on the UDP port after the server's
(any free one when that is taken). For tests only, BKT_WEB_REQUEST_HEAD_WAIT_S shortens the wait for a
request's head, and the BKT_SIGNAL_* variables of signalling.py its times.
"""
import asyncio
import email.utils
import errno
import fcntl
import gzip
import ipaddress
import mimetypes
import os
import signal
import socket
import struct
import sys
import threading

from aiohttp import web

import bridge as bridges
import signalling
import turn_relay
from meet_endpoint import MeetingPoint
from meeting_rooms import DesktopRooms
from connection_guard import REQUEST_HEAD_WAIT_S, ConnectionGuard, note_request_head

COMPRESSED_SUFFIXES = ('.wasm', '.js')
DEFAULT_ADDRESS = '127.0.0.1'
PORT_TAKEN_EXIT = 1
USAGE_EXIT = 2
# Connections the kernel holds before the server takes them.
LISTEN_BACKLOG = 128
# How long a stopping server waits for the requests and sockets still open.
SHUTDOWN_WAIT_S = 3.0
# Linux's ioctl for an interface's IPv4 address.
SIOCGIFADDR = 0x8915


def accepts_gzip(header):
    """Whether an Accept-Encoding header allows gzip: gzip named, or else *, with a
    q above 0."""
    qualities = {}
    for item in (header or '').split(','):
        name, _, params = item.strip().partition(';')
        quality = 1.0
        for param in params.split(';'):
            key, _, value = param.strip().partition('=')
            if key.strip().lower() == 'q':
                try:
                    quality = float(value)
                except ValueError:
                    quality = 0.0
        qualities.setdefault(name.strip().lower(), quality)
    return qualities.get('gzip', qualities.get('*', 0.0)) > 0


class CompressedFiles:
    """The gzip form of each file served, made once per version of the file."""

    def __init__(self):
        self._lock = threading.Lock()
        self._cache = {}

    def get(self, path):
        status = os.stat(path)
        version = (status.st_mtime_ns, status.st_size)
        with self._lock:
            cached = self._cache.get(path)
            if cached and cached[0] == version:
                return cached[1]
        with open(path, 'rb') as source:
            body = gzip.compress(source.read(), compresslevel=9, mtime=0)
        with self._lock:
            self._cache[path] = (version, body)
        return body


def read_bytes(path):
    with open(path, 'rb') as source:
        return source.read()


def inside_folder(folder, path):
    return path == folder or path.startswith(folder + os.sep)


def file_in_folder(folder, url_path):
    """What a URL path names inside the folder, as (path, whether a folder), or
    (None, False): nothing outside the folder is ever served, by way of .. or links."""
    parts = [part for part in url_path.split('/') if part not in ('', '.')]
    if any(part == '..' or '\0' in part for part in parts):
        return None, False
    path = os.path.realpath(os.path.join(folder, *parts))
    if not inside_folder(folder, path):
        return None, False
    return path, os.path.isdir(path)


def not_modified_since(request, modified_s):
    since = request.if_modified_since
    return since is not None and int(modified_s) <= since.timestamp()


def static_files(folder):
    """The handler of every other GET: the folder's files, the index.html of the
    folder itself at /, no listings."""
    folder = os.path.realpath(folder)
    compressed = CompressedFiles()

    async def serve(request):
        path, is_folder = file_in_folder(folder, request.path)
        if is_folder:
            if not request.path.endswith('/'):
                # Relative addresses in its index page are taken from the folder.
                raise web.HTTPMovedPermanently(request.rel_url.with_path(request.path + '/'))
            path = os.path.realpath(os.path.join(path, 'index.html'))
        if path is None or not inside_folder(folder, path) or not os.path.isfile(path):
            raise web.HTTPNotFound()
        if not path.endswith(COMPRESSED_SUFFIXES):
            return web.FileResponse(path)
        # The same address gives either form: caches must keep them apart.
        modified_s = os.stat(path).st_mtime
        headers = {'Vary': 'Accept-Encoding',
                   'Last-Modified': email.utils.formatdate(modified_s, usegmt=True)}
        if not_modified_since(request, modified_s):
            return web.Response(status=304, headers=headers)
        loop = asyncio.get_running_loop()
        try:
            if accepts_gzip(request.headers.get('Accept-Encoding')):
                body = await loop.run_in_executor(None, compressed.get, path)
                headers['Content-Encoding'] = 'gzip'
            else:
                body = await loop.run_in_executor(None, read_bytes, path)
        except OSError:
            raise web.HTTPNotFound()
        content_type = mimetypes.guess_type(path)[0] or 'application/octet-stream'
        return web.Response(body=body, headers=headers, content_type=content_type)

    return serve


class AddressError(Exception):
    pass


def resolve(address, port):
    """The family and socket address to listen on for ADDRESS."""
    host = address[1:-1] if address.startswith('[') and address.endswith(']') else address
    try:
        if not host:
            raise socket.gaierror(socket.EAI_NONAME, 'no address given')
        found = socket.getaddrinfo(host, port, type=socket.SOCK_STREAM,
                                   flags=socket.AI_PASSIVE)
    except (socket.gaierror, UnicodeError) as error:
        why = error.strerror if isinstance(error, socket.gaierror) else 'not a valid name'
        raise AddressError(f"--address needs an IPv4 or IPv6 address or a name this machine "
                           f"can resolve, not '{address}' ({why})") from None
    family, _, _, _, socket_address = found[0]
    return family, socket_address


def bound_socket(family, kind, socket_address):
    bound = socket.socket(family, kind)
    try:
        # A port left in TIME_WAIT by an earlier server is free.
        bound.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        if family == socket.AF_INET6 and ipaddress.ip_address(socket_address[0]).is_unspecified:
            # Every address means the IPv4 ones too.
            bound.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 0)
        bound.bind(socket_address)
        if kind == socket.SOCK_STREAM:
            bound.listen(LISTEN_BACKLOG)
    except OSError:
        bound.close()
        raise
    return bound


# Port 0 takes a free TCP port; its UDP twin may be taken, then another is tried.
FREE_PORT_TRIES = 20


def listening_socket(address, port):
    """The TCP listener and the UDP socket of the meeting point, on one port number."""
    family, socket_address = resolve(address, port)
    for _ in range(FREE_PORT_TRIES if port == 0 else 1):
        listener = bound_socket(family, socket.SOCK_STREAM, socket_address)
        taken = (socket_address[0], listener.getsockname()[1], *socket_address[2:])
        try:
            return listener, bound_socket(family, socket.SOCK_DGRAM, taken)
        except OSError as error:
            listener.close()
            if port != 0 or error.errno != errno.EADDRINUSE:
                raise
    raise OSError(errno.EADDRINUSE, os.strerror(errno.EADDRINUSE))


def interface_addresses():
    """This machine's IPv4 addresses but loopback ones, in interface order."""
    found = []
    try:
        names = [name for _, name in socket.if_nameindex()]
    except OSError:
        return found
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
        for name in names:
            try:
                answer = fcntl.ioctl(probe.fileno(), SIOCGIFADDR,
                                     struct.pack('256s', name.encode()[:15]))
            except OSError:
                continue  # no IPv4 address, or the interface is gone
            address = socket.inet_ntoa(answer[20:24])
            if not ipaddress.ip_address(address).is_loopback and address not in found:
                found.append(address)
    return found


def addresses_for_others(bound):
    """The addresses at which other machines may reach a server listening on
    `bound` (its socket's own address): [] when only this machine can."""
    try:
        listening = ipaddress.ip_address(bound.split('%')[0])
    except ValueError:
        return []
    if listening.is_unspecified:
        return interface_addresses()
    if listening.is_loopback:
        return []
    return [str(listening)]


def served_addresses(bound):
    """The handler of /addresses."""
    async def answer(_request):
        return web.json_response({'others': addresses_for_others(bound)},
                                 headers={'Cache-Control': 'no-store'})

    return answer


def say_why_not(error, port, name, address):
    """The message for a port the server cannot listen on."""
    if error.errno == errno.EADDRINUSE:
        return (f'{name}: port {port} is taken (another program serves on it); '
                'choose another with --port N, or --port 0 for any free port')
    where = '' if address == DEFAULT_ADDRESS else f' of {address}'
    return f'{name}: cannot serve on port {port}{where}: {error.strerror}'


def open_listener(address, port, name):
    """The listening sockets (TCP, UDP), or the exit code after saying why there are none."""
    try:
        return listening_socket(address, port)
    except AddressError as error:
        print(f'{name}: {error}', file=sys.stderr)
        return USAGE_EXIT
    except OSError as error:
        if error.errno == errno.EADDRNOTAVAIL:
            print(f"{name}: cannot serve on {address}: it is no address of this machine "
                  '(--address takes one of its own, or 0.0.0.0 for all)', file=sys.stderr)
            return USAGE_EXIT
        print(say_why_not(error, port, name, address), file=sys.stderr)
        return PORT_TAKEN_EXIT


def where_to_open(address, port):
    """What the starting message tells the player to open."""
    host = address[1:-1] if address.startswith('[') else address
    try:
        every_address = ipaddress.ip_address(host).is_unspecified
    except ValueError:
        every_address = False
    if every_address:
        return (f'open http://127.0.0.1:{port}/ here, or http://{socket.gethostname()}:{port}/ '
                'on another machine')
    shown = f'[{host}]' if ':' in host else host
    return f'open http://{shown}:{port}/ in a browser'


def relay_addresses(listener, relay_options):
    """Where coturn listens and where desktops are told it is, or None when it
    cannot serve this address (coturn serves the desktops' IPv4 here)."""
    bound = ipaddress.ip_address(listener.getsockname()[0].split('%')[0])
    if bound.version == 6 and not bound.is_unspecified:
        return None
    listen = '0.0.0.0' if bound.is_unspecified else str(bound)
    seen = relay_options.get('address')
    if seen is None and listen == '0.0.0.0':
        seen = (interface_addresses() or ['127.0.0.1'])[0]
    return listen, seen


async def start_relay(listener, relay_options, name):
    """The started relay, or None after saying once why there is none."""
    addresses = relay_addresses(listener, relay_options)
    if addresses is None:
        why = 'coturn relays IPv4 here; serve on an IPv4 address or on all'
    else:
        relay = turn_relay.TurnRelay(addresses[0], relay_options.get('address'), addresses[1],
                                     relay_options['port'], relay_options['ports'],
                                     relay_options['allow_loopback'])
        why = await relay.start()
        if why is None:
            return relay
    print(f'{name}: no relay: {why}; matches whose machines cannot reach each other '
          'directly will not connect', file=sys.stderr, flush=True)
    return None


async def serve(listener, datagram_socket, folder, address, relay_options, head_wait_s, name):
    loop = asyncio.get_running_loop()
    relay = await start_relay(listener, relay_options, name) if relay_options else None
    table = signalling.RoomTable()
    signals = signalling.Signalling(
        table, lambda room_id, host: turn_relay.ice_servers(relay, room_id, host))
    _, meeting_point = await loop.create_datagram_endpoint(
        lambda: MeetingPoint(table, relay), sock=datagram_socket)
    bridge = await start_bridge(listener, relay_options, signals, meeting_point, name)
    try:
        await serve_http(listener, folder, address, signals, head_wait_s, relay)
    finally:
        if bridge is not None:
            await bridge.stop()
        meeting_point.close()
        if relay is not None:
            relay.stop()


async def start_bridge(listener, relay_options, signals, meeting_point, name):
    """The bridge between desktops and pages (bridge.py) on the port after
    the server's, wired to the signalling and the meeting point; None after
    saying once why there is none."""
    addresses = relay_addresses(listener, relay_options or {})
    if addresses is None:
        why = 'it bridges IPv4 here; serve on an IPv4 address or on all'
    else:
        listen, seen = addresses
        port = listener.getsockname()[1] + 1
        bridge, why = await bridges.start(listen, seen or listen, port if port <= 65535 else 0,
                                          signals, meeting_point._send)
        if bridge is not None:
            signals.bridge = bridge
            meeting_point.bridge = bridge.desktop_joins_page
            return bridge
    print(f'{name}: no bridge between desktops and pages: {why}', file=sys.stderr, flush=True)
    return None


async def serve_http(listener, folder, address, signals, head_wait_s, relay):
    app = web.Application(middlewares=[note_request_head])
    app.router.add_get('/signal', signals.handle)
    app.router.add_get('/addresses', served_addresses(listener.getsockname()[0]))
    app.router.add_get('/{path:.*}', static_files(folder))

    async def close_signalling(_app):
        signals.close_all()

    app.on_shutdown.append(close_signalling)
    # Between requests a connection waits for the next head as long as for its first.
    runner = web.AppRunner(app, access_log=None, handle_signals=False,
                           keepalive_timeout=head_wait_s)
    await runner.setup()
    loop = asyncio.get_running_loop()
    guard = ConnectionGuard(runner.server, head_wait_s)
    server = await loop.create_server(guard.protocol, sock=listener, backlog=LISTEN_BACKLOG)
    guard.start()
    # Stopped gently from the moment it says where it serves.
    stop = asyncio.Event()
    for number in (signal.SIGINT, signal.SIGTERM):
        loop.add_signal_handler(number, stop.set)
    port = listener.getsockname()[1]
    print(f'Serving on port {port}: {where_to_open(address, port)} '
          '(Ctrl+C stops the server).', flush=True)
    if relay is not None:
        print(f'Relay: coturn on port {relay.port} (UDP and TCP), relaying on ports '
              f'{relay.ports[0]}-{relay.ports[1]}.', flush=True)
    try:
        await stop.wait()
    finally:
        # No new connections; the signalling's sockets told; the requests still
        # open finished or cut.
        server.close()
        await runner.shutdown()
        await runner.server.shutdown(SHUTDOWN_WAIT_S)
        await runner.cleanup()
        guard.stop()


def usage():
    print('\n'.join(__doc__.strip().splitlines()[2:5]), file=sys.stderr)
    return USAGE_EXIT


def port_number(text):
    if not text.isdigit() or len(text) > 5 or int(text) > 65535:
        raise ValueError(text)
    return int(text)


def port_range(text):
    first, dash, last = text.partition('-')
    first, last = port_number(first), port_number(last)
    if not dash or not 0 < first <= last:
        raise ValueError(text)
    return first, last


def relay_options(words):
    """The relay's options from the command line's words: None without --relay."""
    options = {'port': turn_relay.DEFAULT_PORT, 'ports': turn_relay.DEFAULT_PORTS,
               'address': None, 'allow_loopback': False}
    relay = False
    values = {'--relay-port': ('port', port_number, 'a port number from 0 to 65535 (0: a free one)'),
              '--relay-ports': ('ports', port_range,
                                'MIN-MAX, two port numbers from 1 to 65535, MIN at most MAX'),
              '--relay-address': ('address', lambda text: str(ipaddress.IPv4Address(text)),
                                  'an IPv4 address')}
    words = list(words)
    while words:
        word = words.pop(0)
        if word == '--relay':
            relay = True
        elif word == '--relay-allow-loopback':
            options['allow_loopback'] = True
        elif word in values and words:
            key, parse, wanted = values[word]
            text = words.pop(0)
            try:
                options[key] = parse(text)
            except ValueError:
                raise ValueError(f"{word} needs {wanted}, not '{text}'") from None
        else:
            raise ValueError(f"'{word}' is no option of the server")
    return options if relay else None


def main(arguments):
    check = arguments[:1] == ['--check-port']
    if check:
        arguments = arguments[1:]
    else:
        if not arguments:
            return usage()
        folder, arguments = arguments[0], arguments[1:]
    positional = 0
    while positional < len(arguments) and not arguments[positional].startswith('--'):
        positional += 1
    try:
        relay = relay_options(arguments[positional:])
    except ValueError as error:
        name = arguments[1] if positional >= 2 else 'web_server.py'
        print(f'{name}: {error}', file=sys.stderr)
        return USAGE_EXIT
    arguments = arguments[:positional]
    if len(arguments) not in (2, 3):
        return usage()
    try:
        port = int(arguments[0])
    except ValueError:
        return usage()
    name = arguments[1]
    address = arguments[2] if len(arguments) == 3 else DEFAULT_ADDRESS
    try:
        # The times a test shortens are read, and said wrong, before anything starts.
        DesktopRooms(signalling.RoomTable())
        head_wait_s = signalling.seconds_from_environment('BKT_WEB_REQUEST_HEAD_WAIT_S',
                                                          REQUEST_HEAD_WAIT_S)
    except ValueError as error:
        print(f'{name}: {error}', file=sys.stderr)
        return USAGE_EXIT
    sockets = open_listener(address, port, name)
    if isinstance(sockets, int):
        return sockets
    listener, datagram_socket = sockets
    if check:
        # Whether the server could listen there now: ./web asks before it builds.
        listener.close()
        datagram_socket.close()
        return 0
    try:
        asyncio.run(serve(listener, datagram_socket, folder, address, relay, head_wait_s, name))
    except KeyboardInterrupt:
        pass  # Ctrl+C before the server was up
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
