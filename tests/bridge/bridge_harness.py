"""What the bridge's test and benchmark share: a network namespace of their
own (WebRTC offers no loopback address as a candidate, so the machines meet
on one address of a veth pair), ./web's server with the bridge, a desktop host
played by a bridge program driven through its pipe, and a page played by
aiortc. Runs itself again inside the namespace (unshare); a process that is
not root cannot make one.
"""
import asyncio
import json
import os
import socket
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPTS = os.path.join(HERE, '..', '..', 'scripts')
sys.path.insert(0, SCRIPTS)
# Nothing written beside the sources: no compiled copies of the modules.
sys.dont_write_bytecode = True

ADDRESS = '10.98.0.1'
# Pages that come from other addresses than the server's own.
CLIENT_ADDRESSES = [f'10.98.0.{host}' for host in range(11, 16)]
STEP_S = 15.0
SKIP = 77
INSIDE = 'BKT_BRIDGE_TEST_INSIDE'


def inside_own_namespace():
    """Whether this process runs in the namespace; otherwise runs the script
    again in one and exits with its code (SKIP where it cannot make one)."""
    if os.environ.get(INSIDE):
        network_up()
        return True
    if os.geteuid() != 0:
        print('SKIPPED: a network namespace of its own needs root')
        sys.exit(SKIP)
    environment = dict(os.environ, **{INSIDE: '1'})
    try:
        sys.exit(subprocess.run(['unshare', '--net', sys.executable, *sys.argv],
                                env=environment, timeout=600).returncode)
    except FileNotFoundError:
        print('SKIPPED: no unshare')
        sys.exit(SKIP)


def network_up():
    for command in (['ip', 'link', 'set', 'lo', 'up'],
                    ['ip', 'link', 'add', 'bkt0', 'type', 'veth', 'peer', 'name', 'bkt1'],
                    *(['ip', 'addr', 'add', f'{address}/24', 'dev', 'bkt0']
                      for address in [ADDRESS, *CLIENT_ADDRESSES]),
                    ['ip', 'link', 'set', 'bkt0', 'up'], ['ip', 'link', 'set', 'bkt1', 'up']):
        subprocess.run(command, check=True)


import bridge  # noqa: E402  (from the scripts folder)
from aiortc import RTCConfiguration, RTCPeerConnection, RTCSessionDescription  # noqa: E402


def check(condition, what):
    if not condition:
        raise AssertionError(what)


def padded(*words):
    return ' '.join(['BKTM1', *words]).encode('ascii').ljust(256)


class Server:
    """./web's server with the bridge, on the namespace's address."""

    async def start(self, program, work):
        self.site = tempfile.TemporaryDirectory(dir=work)
        with open(os.path.join(self.site.name, 'index.html'), 'w') as page:
            page.write('bridge test\n')
        self.process = await asyncio.create_subprocess_exec(
            sys.executable, '-u', os.path.join(SCRIPTS, 'web_server.py'), self.site.name, '0',
            'web', ADDRESS, stdout=asyncio.subprocess.PIPE,
            env=dict(os.environ, BKT_BRIDGE_PROGRAM=program, PYTHONDONTWRITEBYTECODE='1'))
        line = await asyncio.wait_for(self.process.stdout.readline(), STEP_S)
        self.port = int(line.split(b'port ')[1].split(b':')[0])
        self.url = f'http://{ADDRESS}:{self.port}'
        return self

    async def stop(self):
        self.process.terminate()
        await asyncio.wait_for(self.process.wait(), STEP_S)
        self.site.cleanup()


async def ask(sock, data, server, wanted):
    """Sends a request to the meeting point until its answer of kind `wanted` comes."""
    loop = asyncio.get_running_loop()
    for _ in range(20):
        sock.sendto(data, (ADDRESS, server.port))
        try:
            answer = await asyncio.wait_for(loop.sock_recv(sock, 600), 0.25)
        except asyncio.TimeoutError:
            continue
        words = answer.decode('ascii').split()
        if words[1] == wanted:
            return words
        if words[1] != 'cookie':
            raise AssertionError(f'wanted {wanted}, got {words}')
        data = padded('host', words[2], words[3], '-', '-')
    raise AssertionError(f'no {wanted} from the meeting point')


class DesktopHost:
    """A room opened from a UDP port, then a bridge program on that very port
    standing in for the desktop host's ENet: it takes the bridge's connections."""

    async def start(self, program, server, code):
        sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        sock.bind((ADDRESS, 0))
        sock.setblocking(False)
        port = sock.getsockname()[1]
        await ask(sock, padded('host', code, '-', '-', '-'), server, 'hosting')
        sock.close()
        self.process = await asyncio.create_subprocess_exec(
            program, '--address', ADDRESS, '--port', str(port),
            stdin=asyncio.subprocess.PIPE, stdout=asyncio.subprocess.PIPE)
        kind, _, _ = await self.next()
        check(kind == bridge.READY, 'the desktop host is ready')
        self.bridge_address = f'{ADDRESS}:{server.port + 1}'.encode()
        self.expected = 0
        return self

    def expect(self):
        """The next connection the bridge opens; its number here."""
        self.expected += 1
        self.send(bridge.EXPECT, self.expected, self.bridge_address)
        return self.expected

    def send(self, kind, number, payload=b''):
        self.process.stdin.write(bridge.frame(kind, number, payload))

    async def next(self):
        async def read():
            head = await self.process.stdout.readexactly(bridge.FRAME_HEAD.size)
            length, kind, number = bridge.FRAME_HEAD.unpack(head)
            return kind, number, await self.process.stdout.readexactly(length - 3)
        return await asyncio.wait_for(read(), STEP_S)

    async def expect_frame(self, kind, number):
        got = await self.next()
        check(got[:2] == (kind, number), f'the desktop wanted {(kind, number)}, got {got[:2]} '
              f'{got[2][:40]!r}')
        return got[2]

    async def stop(self):
        self.process.stdin.close()
        await asyncio.wait_for(self.process.wait(), STEP_S)


class Page:
    """A page that joins a room through /signal and answers the bridge's offer."""

    async def join(self, session, server, code):
        self.socket = await session.ws_connect(f'{server.url}/signal')
        await self.socket.send_str(json.dumps({'op': 'join', 'code': code}))
        self.pc = RTCPeerConnection(RTCConfiguration(iceServers=[]))
        self.channels = {}
        self.received = asyncio.Queue()
        self.closed = asyncio.Event()
        self.opened = asyncio.Event()

        @self.pc.on('datachannel')
        def channel_came(channel):
            self.channels[channel.label] = channel
            channel.on('message', lambda data: self.received.put_nowait((channel.label, data)))
            channel.on('close', self.closed.set)
            if len(self.channels) == 3:
                self.opened.set()

        first = json.loads((await asyncio.wait_for(self.socket.receive(), STEP_S)).data)
        if first.get('op') != 'joined':
            return first
        offer = json.loads((await asyncio.wait_for(self.socket.receive(), STEP_S)).data)
        description = offer['data']['description']
        await self.pc.setRemoteDescription(RTCSessionDescription(description['sdp'], 'offer'))
        await self.pc.setLocalDescription(await self.pc.createAnswer())
        local = self.pc.localDescription
        await self.socket.send_str(json.dumps({'op': 'signal', 'to': 0, 'data': {
            'description': {'type': local.type, 'sdp': local.sdp}}}))
        await asyncio.wait_for(self.opened.wait(), STEP_S)
        return first

    async def wait_open(self):
        for label in ('reliable', 'fast', 'page'):
            for _ in range(int(STEP_S * 20)):
                if self.channels[label].readyState == 'open':
                    break
                await asyncio.sleep(0.05)

    async def take(self):
        return await asyncio.wait_for(self.received.get(), STEP_S)

    async def ended(self):
        await asyncio.wait_for(self.closed.wait(), STEP_S)

    async def leave(self):
        await self.pc.close()
        await self.socket.close()


async def bridged_page(session, server, desktop, code):
    """A page joined through the bridge to the desktop host, both sides open."""
    number = desktop.expect()
    page = Page()
    joined = await page.join(session, server, code)
    check(joined.get('op') == 'joined', f'a page joining a desktop room: {joined}')
    await page.wait_open()
    await desktop.expect_frame(bridge.CONNECTED, number)
    return page, number


