"""The relay of the meeting point: coturn (Debian's turnserver) as a child
process, and the time-limited credentials the meeting point hands to the
machines of a room (the TURN REST convention: the user is EXPIRY_UNIX:room-ID,
the password base64(HMAC-SHA1(secret, user))).

The secret is made anew at each start and goes only into coturn's config file,
of mode 0600 in a private temporary folder (with coturn's pid file), removed
at exit: never on a command line, never in a log. coturn's own log goes
nowhere. coturn stops with the server (by its pid), and also when the server
is killed (it gets SIGTERM when its parent dies); the folder of a killed
server is removed by the next server of the same user to start a relay.

The user names a room by a random id, never by its join code, since coturn
may log users. Peers a relay may reach: none on loopback (unless a test on one
machine asks for them), none of the private, shared, link-local, multicast or
reserved ranges of the internet, so that nobody relays into the server's own
network; the documentation ranges (192.0.2.0/24, 198.51.100.0/24,
203.0.113.0/24) stay allowed, so test networks built of them need no
exception.
"""
import asyncio
import base64
import ctypes
import hashlib
import hmac
import os
import secrets
import shutil
import signal
import socket
import stat
import struct
import subprocess
import tempfile
import time

DEFAULT_PORT = 3478
DEFAULT_PORTS = (49152, 65535)
# Credentials last as long as a room may (meeting_rooms.ROOM_LIFETIME_S): the
# host's allocation keeps the first ones for the whole match, since coturn
# refuses an allocation's refresh under an expired user and a new user for it
# (441). A long life gives away little: the user names a random room id, and
# coturn bounds it to ALLOCATIONS_PER_ROOM and the bytes a second below.
CREDENTIAL_LIFETIME_S = 24 * 3600
REALM = 'boundarium'
# Allocations one room's user may hold at once (a page may gather over UDP and
# TCP, four machines), all users at once, and the bytes a second of one.
ALLOCATIONS_PER_ROOM = 16
MOST_ALLOCATIONS = 1200
MOST_BYTES_PER_S_PER_ALLOCATION = 100000
MOST_BYTES_PER_S = 50 * 1000 * 1000
DENIED_PEERS = (
    '0.0.0.0-0.255.255.255', '10.0.0.0-10.255.255.255', '100.64.0.0-100.127.255.255',
    '169.254.0.0-169.254.255.255', '172.16.0.0-172.31.255.255', '192.0.0.0-192.0.0.255',
    '192.168.0.0-192.168.255.255', '198.18.0.0-198.19.255.255', '224.0.0.0-255.255.255.255',
    'fc00::-fdff:ffff:ffff:ffff:ffff:ffff:ffff:ffff',
    'fe80::-febf:ffff:ffff:ffff:ffff:ffff:ffff:ffff')
START_WAIT_S = 3.0
# The private folder of coturn's config, named with the server's pid.
FOLDER_PREFIX = 'bkt-meet-relay-'
STOP_WAIT_S = 3.0
# A STUN Binding request asks whether coturn answers yet.
STUN_BINDING_REQUEST = 0x0001
STUN_BINDING_SUCCESS = 0x0101
STUN_MAGIC_COOKIE = 0x2112A442
PR_SET_PDEATHSIG = 1


def remove_folders_of_ended_servers():
    """The relay folders of this user's servers that were killed (and could
    not remove theirs): each is named after its server's pid."""
    folder = tempfile.gettempdir()
    try:
        names = os.listdir(folder)
    except OSError:
        return
    for name in names:
        pid = name[len(FOLDER_PREFIX):].partition('-')[0]
        if not name.startswith(FOLDER_PREFIX) or not pid.isdigit():
            continue
        path = os.path.join(folder, name)
        try:
            status = os.lstat(path)
            if not stat.S_ISDIR(status.st_mode) or status.st_uid != os.getuid():
                continue
            os.kill(int(pid), 0)
            continue  # its server still runs
        except ProcessLookupError:
            shutil.rmtree(path, ignore_errors=True)
        except OSError:
            continue  # gone already, or another user's process


def credentials(secret, room_id, now_s, lifetime_s=CREDENTIAL_LIFETIME_S):
    """The user and password of a room's relay, good for lifetime_s from now_s."""
    user = f'{int(now_s) + lifetime_s}:room-{room_id}'
    digest = hmac.new(secret.encode(), user.encode(), hashlib.sha1).digest()
    return user, base64.b64encode(digest).decode('ascii')


def free_port_both(address):
    """A port number free for UDP and TCP on the address now."""
    for _ in range(50):
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as udp:
            udp.bind((address, 0))
            port = udp.getsockname()[1]
            with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as tcp:
                try:
                    tcp.bind((address, port))
                except OSError:
                    continue
                return port
    raise OSError('no port is free for UDP and TCP both')


def config_text(options):
    """coturn's config file: one option a line."""
    return ''.join(f'{option}\n' for option in options)


def die_with_parent(parent_pid):
    """In the child before turnserver runs: SIGTERM when the server dies."""
    def prepare():
        libc = ctypes.CDLL(None, use_errno=True)
        libc.prctl(PR_SET_PDEATHSIG, signal.SIGTERM, 0, 0, 0)
        if os.getppid() != parent_pid:
            os._exit(1)  # the server died before the line above

    return prepare


class TurnRelay:
    """coturn listening on (listen_address, port) (port 0: a free one), its
    relayed addresses within ports; public_address: the address machines reach
    it at when that is not the one it listens on (behind a NAT; None: the
    same), seen_address the address desktops are told when it listens on
    every address; loopback peers only when allow_loopback; denied_peers
    ranges FIRST-LAST."""

    def __init__(self, listen_address, public_address=None, seen_address=None,
                 port=DEFAULT_PORT, ports=DEFAULT_PORTS, allow_loopback=False,
                 denied_peers=DENIED_PEERS):
        self.listen_address = listen_address
        self.public_address = public_address
        self.seen_address = seen_address or public_address or listen_address
        self.port = port
        self.ports = ports
        self.allow_loopback = allow_loopback
        self.denied_peers = denied_peers
        self.secret = secrets.token_urlsafe(32)
        self.process = None
        self.folder = None

    @property
    def address(self):
        """Where desktops reach the relay: (IPv4 address, port)."""
        return self.seen_address, self.port

    def credentials(self, room_id, now_s=None):
        return credentials(self.secret, room_id, time.time() if now_s is None else now_s)

    def _options(self, pid_path):
        options = [f'listening-port={self.port}', f'min-port={self.ports[0]}',
                   f'max-port={self.ports[1]}', 'use-auth-secret',
                   f'static-auth-secret={self.secret}', f'realm={REALM}',
                   f'user-quota={ALLOCATIONS_PER_ROOM}', f'total-quota={MOST_ALLOCATIONS}',
                   f'max-bps={MOST_BYTES_PER_S_PER_ALLOCATION}', f'bps-capacity={MOST_BYTES_PER_S}',
                   # The game relays datagrams only: no TCP connections to peers.
                   'no-tcp-relay',
                   'no-cli', 'no-tls', 'no-dtls', 'no-rfc5780', 'no-software-attribute',
                   'fingerprint', 'no-multicast-peers', 'log-file=stdout', 'simple-log',
                   f'pidfile={pid_path}']
        if self.listen_address != '0.0.0.0':
            options += [f'listening-ip={self.listen_address}', f'relay-ip={self.listen_address}']
        if self.public_address and self.public_address != self.listen_address:
            options.append(f'external-ip={self.public_address}')
        options.append('allow-loopback-peers' if self.allow_loopback else 'no-loopback-peers')
        options += [f'denied-peer-ip={peer}' for peer in self.denied_peers]
        return options

    async def start(self):
        """Starts coturn and waits until it answers; None, or why there is no relay."""
        program = shutil.which('turnserver')
        if program is None:
            return 'coturn (turnserver) is not installed'
        try:
            if self.port == 0:
                self.port = free_port_both(self.listen_address)
            remove_folders_of_ended_servers()
            self.folder = tempfile.mkdtemp(prefix=f'{FOLDER_PREFIX}{os.getpid()}-')
            config_path = os.path.join(self.folder, 'turnserver.conf')
            descriptor = os.open(config_path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
            with os.fdopen(descriptor, 'w') as config:
                config.write(config_text(self._options(os.path.join(self.folder, 'turnserver.pid'))))
            self.process = subprocess.Popen(
                [program, '-c', config_path], stdin=subprocess.DEVNULL,
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=self.folder,
                start_new_session=True, preexec_fn=die_with_parent(os.getpid()))
        except OSError as error:
            self.stop()
            return f'coturn could not start: {error.strerror or error}'
        if not await self._answers():
            self.stop()
            return (f'coturn did not answer on port {self.port} within {START_WAIT_S:g} s (is the '
                    'port taken? --relay-port N takes another)')
        return None

    async def _answers(self):
        """Whether coturn answers a STUN Binding request within START_WAIT_S."""
        loop = asyncio.get_running_loop()
        deadline = loop.time() + START_WAIT_S
        target = ('127.0.0.1' if self.listen_address == '0.0.0.0' else self.listen_address,
                  self.port)
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
            probe.setblocking(False)
            while loop.time() < deadline and self.process.poll() is None:
                transaction = secrets.token_bytes(12)
                request = struct.pack('!HHI', STUN_BINDING_REQUEST, 0, STUN_MAGIC_COOKIE) + \
                    transaction
                try:
                    probe.sendto(request, target)
                    answer = await asyncio.wait_for(loop.sock_recv(probe, 2048), 0.1)
                except (asyncio.TimeoutError, ConnectionRefusedError):
                    continue
                if len(answer) >= 20 and answer[:2] == struct.pack('!H', STUN_BINDING_SUCCESS) \
                        and answer[8:20] == transaction:
                    return True
        return False

    def stop(self):
        """Stops coturn (by its pid) and removes its folder."""
        if self.process is not None:
            if self.process.poll() is None:
                self.process.terminate()
                try:
                    self.process.wait(STOP_WAIT_S)
                except subprocess.TimeoutExpired:
                    self.process.kill()
                    self.process.wait()
            self.process = None
        if self.folder is not None:
            shutil.rmtree(self.folder, ignore_errors=True)
            self.folder = None


def ice_servers(relay, room_id, page_host):
    """The ICE servers a page of the room uses: the relay's STUN and TURN with
    fresh credentials. page_host is the name the page reached the server by,
    the relay's host too unless the relay has a public address of its own."""
    if relay is None:
        return None
    host = relay.public_address or page_host or relay.seen_address
    shown = f'[{host}]' if ':' in host else host
    where = f'{shown}:{relay.port}'
    user, password = relay.credentials(room_id)
    return [{'urls': [f'stun:{where}']},
            {'urls': [f'turn:{where}?transport=udp', f'turn:{where}?transport=tcp'],
             'username': user, 'credential': password}]
