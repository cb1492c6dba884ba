"""Admits the web server's connections, HTTP and WebSocket alike, and bounds
how long they may take: at most MOST_CONNECTIONS_PER_ADDRESS open from one
client address (address_limits.py) and MOST_CONNECTIONS in all, the rest
refused with a 503 at once; a connection's first request head must be whole
within the head wait of its opening (the server's keep-alive, as long, bounds
each later one from the response before it), and a connection being closed
that has not gone within CLOSE_WAIT_S (its reader reads nothing) is dropped.
"""
import asyncio

from aiohttp import web

from address_limits import IN_ALL, PER_ADDRESS, Shares, abort_connection, transport_address

MOST_CONNECTIONS = 512
# A sixteenth: a browser opens about six at once, and a signalling socket or two.
MOST_CONNECTIONS_PER_ADDRESS = 32
REQUEST_HEAD_WAIT_S = 5.0
CLOSE_WAIT_S = 5.0
# How often the connections' times are looked at, at most.
LOOK_INTERVAL_S = 1.0

REFUSALS = {
    PER_ADDRESS: 'Too many connections from your address are open here; close some and try '
                 'again.\n',
    IN_ALL: 'The server has too many connections open; try again later.\n',
}


def refusal_response(text):
    body = text.encode('utf-8')
    head = ('HTTP/1.1 503 Service Unavailable\r\n'
            'Content-Type: text/plain; charset=utf-8\r\n'
            f'Content-Length: {len(body)}\r\n'
            'Retry-After: 10\r\n'
            'Connection: close\r\n\r\n')
    return head.encode('ascii') + body


class GuardedConnection(asyncio.Protocol):
    """One connection: aiohttp's handler of it, once admitted, with the times
    the guard looks at."""

    def __init__(self, guard):
        self._guard = guard
        self._handler = None
        self.transport = None
        self.address = None
        self.opened_at = None
        self.head_came = False
        self.closing_since = None

    def connection_made(self, transport):
        self.transport = transport
        self.address = transport_address(transport)
        if not self._guard.admit(self):
            return
        self._handler = self._guard.make_handler()
        self._handler.connection_made(transport)

    def connection_lost(self, exc):
        self._guard.release(self)
        if self._handler is not None:
            self._handler.connection_lost(exc)

    def data_received(self, data):
        if self._handler is not None:
            self._handler.data_received(data)

    def eof_received(self):
        return self._handler.eof_received() if self._handler is not None else None

    def pause_writing(self):
        if self._handler is not None:
            self._handler.pause_writing()

    def resume_writing(self):
        if self._handler is not None:
            self._handler.resume_writing()


@web.middleware
async def note_request_head(request, handler):
    """The application's first middleware: a request's head came whole."""
    transport = request.transport
    connection = transport.get_protocol() if transport is not None else None
    if isinstance(connection, GuardedConnection):
        connection.head_came = True
    return await handler(request)


class ConnectionGuard:
    """The connections open now, by address; make_handler makes aiohttp's
    handler of one (the runner's server)."""

    def __init__(self, make_handler, head_wait_s=REQUEST_HEAD_WAIT_S):
        self.make_handler = make_handler
        self.head_wait_s = head_wait_s
        self.connections = Shares(MOST_CONNECTIONS_PER_ADDRESS, MOST_CONNECTIONS)
        self._open = set()
        self._look = None

    def protocol(self):
        return GuardedConnection(self)

    def start(self):
        self._look_again()

    def stop(self):
        if self._look is not None:
            self._look.cancel()
            self._look = None

    def admit(self, connection):
        refusal = self.connections.refusal(connection.address)
        if refusal:
            connection.transport.write(refusal_response(REFUSALS[refusal]))
            connection.transport.close()
            return False
        self.connections.take(connection.address)
        self._open.add(connection)
        connection.opened_at = asyncio.get_running_loop().time()
        return True

    def release(self, connection):
        if connection in self._open:
            self._open.discard(connection)
            self.connections.give_back(connection.address)

    def _look_again(self):
        interval_s = min(LOOK_INTERVAL_S, self.head_wait_s / 4)
        self._look = asyncio.get_running_loop().call_later(interval_s, self._look_at_all)

    def _look_at_all(self):
        now = asyncio.get_running_loop().time()
        for connection in list(self._open):
            transport = connection.transport
            if not connection.head_came and now - connection.opened_at > self.head_wait_s:
                abort_connection(transport)
            elif transport.is_closing():
                if connection.closing_since is None:
                    connection.closing_since = now
                elif now - connection.closing_since > CLOSE_WAIT_S:
                    abort_connection(transport)
        self._look_again()
