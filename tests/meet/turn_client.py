"""A small STUN/TURN client over one UDP socket, enough to try a meeting
point's relay credentials against coturn: Allocate with the long-term
credentials (a first request, its 401 with realm and nonce, the request
again with MESSAGE-INTEGRITY), ChannelBind, ChannelData, Refresh.
"""
import hashlib
import hmac
import ipaddress
import secrets
import socket
import struct

MAGIC_COOKIE = 0x2112A442
ALLOCATE, REFRESH, CHANNEL_BIND = 0x003, 0x004, 0x009
SUCCESS, ERROR = 0x100, 0x110
USERNAME, MESSAGE_INTEGRITY, ERROR_CODE, LIFETIME = 0x0006, 0x0008, 0x0009, 0x000D
CHANNEL_NUMBER, XOR_PEER_ADDRESS, REALM, NONCE = 0x000C, 0x0012, 0x0014, 0x0015
XOR_RELAYED_ADDRESS, REQUESTED_TRANSPORT = 0x0016, 0x0019
UDP_TRANSPORT = 17
FIRST_CHANNEL = 0x4000


class TurnError(Exception):
    pass


def attribute(kind, value):
    padding = b'\0' * (-len(value) % 4)
    return struct.pack('!HH', kind, len(value)) + value + padding


def xor_address(address):
    host, port = address
    packed = int(ipaddress.IPv4Address(host)) ^ MAGIC_COOKIE
    return struct.pack('!BBHI', 0, 1, port ^ (MAGIC_COOKIE >> 16), packed)


def read_xor_address(value):
    _, _, port, packed = struct.unpack('!BBHI', value[:8])
    return str(ipaddress.IPv4Address(packed ^ MAGIC_COOKIE)), port ^ (MAGIC_COOKIE >> 16)


def message(kind, transaction, attributes, key=None):
    """A STUN message; with key, MESSAGE-INTEGRITY over it last."""
    body = b''.join(attributes)
    if key is not None:
        length = len(body) + 24
        head = struct.pack('!HHI', kind, length, MAGIC_COOKIE) + transaction
        mac = hmac.new(key, head + body, hashlib.sha1).digest()
        body += attribute(MESSAGE_INTEGRITY, mac)
    return struct.pack('!HHI', kind, len(body), MAGIC_COOKIE) + transaction + body


def parse(data):
    """(type, transaction, {attribute: value}) of a STUN message, or None."""
    if len(data) < 20:
        return None
    kind, length, cookie = struct.unpack('!HHI', data[:8])
    if cookie != MAGIC_COOKIE or len(data) < 20 + length:
        return None
    attributes = {}
    at = 20
    while at + 4 <= 20 + length:
        name, size = struct.unpack('!HH', data[at:at + 4])
        attributes.setdefault(name, data[at + 4:at + 4 + size])
        at += 4 + size + (-size % 4)
    return kind, data[8:20], attributes


def error_code(attributes):
    value = attributes.get(ERROR_CODE)
    if not value or len(value) < 4:
        return None
    return value[2] * 100 + value[3]


class TurnClient:
    """A TURN allocation of user/password on the relay at server, from sock."""

    def __init__(self, sock, server, user, password, timeout_s=2.0):
        self.sock = sock
        self.server = server
        self.user = user.encode()
        self.password = password
        self.timeout_s = timeout_s
        self.realm = None
        self.nonce = None
        self.key = None
        self.relayed = None

    def _ask(self, method, attributes, signed=True):
        """Sends a request (again with a fresh nonce when told), returns the
        success's attributes; TurnError with the error code otherwise."""
        for _ in range(3):
            transaction = secrets.token_bytes(12)
            extra = []
            if signed and self.key is not None:
                extra = [attribute(USERNAME, self.user), attribute(REALM, self.realm),
                         attribute(NONCE, self.nonce)]
            data = message(method, transaction, attributes + extra,
                           self.key if signed and self.key is not None else None)
            self.sock.sendto(data, self.server)
            kind, answer = self._answer(transaction)
            if kind == method | SUCCESS:
                return answer
            code = error_code(answer)
            if code in (401, 438) and REALM in answer and NONCE in answer:
                first = self.key is None
                self.realm, self.nonce = answer[REALM], answer[NONCE]
                self.key = hashlib.md5(self.user + b':' + self.realm + b':' +
                                       self.password.encode()).digest()
                if code == 438 or first:
                    continue
            raise TurnError(code)
        raise TurnError('no success after fresh nonces')

    def _answer(self, transaction):
        self.sock.settimeout(self.timeout_s)
        while True:
            try:
                data = self.sock.recv(2048)
            except socket.timeout:
                raise TurnError('no answer') from None
            parsed = parse(data)
            if parsed and parsed[1] == transaction:
                return parsed[0], parsed[2]

    def allocate(self):
        answer = self._ask(ALLOCATE, [attribute(REQUESTED_TRANSPORT,
                                                struct.pack('!B3x', UDP_TRANSPORT))])
        self.relayed = read_xor_address(answer[XOR_RELAYED_ADDRESS])
        return self.relayed

    def bind_channel(self, peer, channel=FIRST_CHANNEL):
        self._ask(CHANNEL_BIND, [attribute(CHANNEL_NUMBER, struct.pack('!HH', channel, 0)),
                                 attribute(XOR_PEER_ADDRESS, xor_address(peer))])

    def release(self):
        try:
            self._ask(REFRESH, [attribute(LIFETIME, struct.pack('!I', 0))])
        except TurnError:
            pass


def channel_data(channel, payload):
    return struct.pack('!HH', channel, len(payload)) + payload


def read_channel_data(data):
    """(channel, payload) of a ChannelData message, or None."""
    if len(data) < 4 or not 0x4000 <= data[0] << 8 | data[1] <= 0x7FFF:
        return None
    channel, length = struct.unpack('!HH', data[:4])
    return channel, data[4:4 + length]
