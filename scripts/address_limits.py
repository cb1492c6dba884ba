"""What one client may hold of the server: counts and recent events by client
address, each bounded per address and in all, so that no address can take
what the server keeps for everyone. The address is the connection's peer; a
server behind a reverse proxy sees the proxy's, and takes no header's word for
another.
"""
import collections
import ipaddress
import socket
import struct

# An IPv6 machine, or a home network, gets a whole /64: counted as one client.
IPV6_CLIENT_PREFIX = 64
# Where the peer is not an IP address at all.
UNKNOWN_ADDRESS = 'unknown'
# Which bound a refusal met.
PER_ADDRESS = 'address'
IN_ALL = 'all'


def client_address(peername):
    """The address a client is counted by, from a socket's peer name: an IPv4
    address as it is (also one that came mapped into IPv6), an IPv6 address by
    its /64."""
    if not peername:
        return UNKNOWN_ADDRESS
    try:
        address = ipaddress.ip_address(str(peername[0]).partition('%')[0])
    except ValueError:
        return UNKNOWN_ADDRESS
    if address.version == 6:
        if address.ipv4_mapped is not None:
            return str(address.ipv4_mapped)
        return str(ipaddress.ip_network(f'{address}/{IPV6_CLIENT_PREFIX}', strict=False))
    return str(address)


def transport_address(transport):
    return client_address(transport.get_extra_info('peername') if transport else None)


def abort_connection(transport):
    """Drops a connection at once with a reset, and with it whatever is still
    queued for it, here and in the kernel: a close would wait for a reader that
    may never read."""
    if transport is None:
        return
    connection = transport.get_extra_info('socket')
    if connection is not None:
        try:
            connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack('ii', 1, 0))
        except OSError:
            pass  # closed already
    transport.abort()


def bound_send_buffer(transport, size_bytes):
    """A smaller kernel send buffer for the connection (the kernel doubles it),
    so that what its reader leaves unread stays small there too."""
    connection = transport.get_extra_info('socket')
    if connection is not None:
        try:
            connection.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, size_bytes)
        except OSError:
            pass  # closed already


class Shares:
    """How many of one thing (rooms, sockets, connections) each address holds:
    at most per_address for one address, at most most in all."""

    def __init__(self, per_address, most):
        self.per_address = per_address
        self.most = most
        self.total = 0
        self._held = {}

    def refusal(self, address):
        """PER_ADDRESS or IN_ALL when the address may take no more now, else None."""
        if self._held.get(address, 0) >= self.per_address:
            return PER_ADDRESS
        if self.total >= self.most:
            return IN_ALL
        return None

    def take(self, address):
        self._held[address] = self._held.get(address, 0) + 1
        self.total += 1

    def give_back(self, address):
        held = self._held.pop(address, 0)
        if held > 1:
            self._held[address] = held - 1
        if held > 0:
            self.total -= 1

    def held(self, address):
        return self._held.get(address, 0)


class RecentEvents:
    """Events (joins, failed joins) in the last window_s seconds, by address:
    at most per_address for one address and most (None: no bound) in all. The oldest event of
    all is always the oldest of its address, so forgetting it keeps only the
    addresses seen lately."""

    def __init__(self, window_s, per_address, most):
        self.window_s = window_s
        self.per_address = per_address
        self.most = most
        self._all = collections.deque()
        self._by_address = {}

    def _forget_older(self, now):
        while self._all and now - self._all[0][0] >= self.window_s:
            _, address = self._all.popleft()
            times = self._by_address[address]
            times.popleft()
            if not times:
                del self._by_address[address]

    def count(self, address, now):
        self._forget_older(now)
        times = self._by_address.get(address)
        return len(times) if times else 0

    def latest(self, address):
        times = self._by_address.get(address)
        return times[-1] if times else None

    def refusal(self, address, now):
        """PER_ADDRESS or IN_ALL when one more event now would be too many, else None."""
        if self.count(address, now) >= self.per_address:
            return PER_ADDRESS
        if self.most is not None and len(self._all) >= self.most:
            return IN_ALL
        return None

    def next_free_s(self, address, now):
        """How long until the address's oldest event is forgotten."""
        times = self._by_address.get(address)
        return max(0.0, times[0] + self.window_s - now) if times else 0.0

    def note(self, address, now):
        self._all.append((now, address))
        self._by_address.setdefault(address, collections.deque()).append(now)
