"""The WebSocket service at /signal through which browser pages set up an online
match: a host makes a room with a code, guests join it with that code, and the
room passes WebRTC offers, answers and ICE candidates between them until the
host closes it. Nothing is stored on disk and nothing is logged per message.

Messages are JSON text frames of at most MESSAGE_LIMIT_BYTES bytes.
Client -> server, the first message decides the role:
  {"op":"host","machines":N}   N 2..4; reply {"op":"room","code":"ABCDE"}; peer 0
  {"op":"join","code":"abcde"} reply {"op":"joined","peer":K}, K 1 up, never
                               reused in the room; the host gets {"op":"guest","peer":K}
Then {"op":"signal","to":K,"data":...} reaches peer K of the same room as
{"op":"signal","from":J,"data":...} (a guest may send only to 0, the host to a
connected guest; anything else is dropped). A guest leaving: the host gets
{"op":"gone","peer":K}. The host leaving, or the room growing too old: the room
goes and every guest gets {"op":"closed"} and is closed. Refusals are
{"op":"error","text":...} followed by the socket's close.

For tests only, BKT_SIGNAL_ROOM_LIFETIME_S and BKT_SIGNAL_FIRST_MESSAGE_WAIT_S
(seconds) shorten how long a room lives and how long a new socket may stay
silent.
"""
import asyncio
import collections
import json
import os
import secrets
import string

from aiohttp import WSCloseCode, WSMsgType, web

MESSAGE_LIMIT_BYTES = 16384
# Frames beyond this are refused by aiohttp itself, before they are read whole,
# so that no socket makes the server hold much; those between it and
# MESSAGE_LIMIT_BYTES get an error message before the close.
FRAME_READ_LIMIT_BYTES = 4 * MESSAGE_LIMIT_BYTES
ROOM_LIFETIME_S = 600.0
FIRST_MESSAGE_WAIT_S = 10.0
MOST_ROOMS = 64
MOST_SOCKETS = 256
MOST_MESSAGES_PER_WINDOW = 100
MESSAGE_WINDOW_S = 10.0
# Messages waiting for one slow reader; beyond, that reader is closed rather
# than the server holding ever more for it.
MOST_QUEUED_MESSAGES = 256
CODE_LETTERS = string.ascii_uppercase
CODE_LENGTH = 5
FEWEST_MACHINES = 2
MOST_MACHINES = 4
HOST_PEER = 0


def seconds_from_environment(variable, default):
    """A test's shorter time from the environment, or the default."""
    text = os.environ.get(variable)
    if text is None:
        return default
    try:
        seconds = float(text)
    except ValueError:
        seconds = 0.0
    if not 0 < seconds < 1e6:
        raise ValueError(f'{variable} must be a number of seconds above 0, not {text!r}')
    return seconds


def is_whole_number(value):
    # JSON true and false arrive as bool, which Python counts as int.
    return isinstance(value, int) and not isinstance(value, bool)


def refuse_constant(name):
    """NaN and Infinity are not JSON, and a page could not read them back."""
    raise ValueError(f'{name} is not JSON')


def to_text(message):
    return json.dumps(message, ensure_ascii=False, separators=(',', ':'))


class Peer:
    """One signalling socket, with the messages waiting to go out on it. Messages
    go out in order from a writer task of its own, so that a slow reader holds up
    nobody else; closing sends what is queued first."""

    def __init__(self, socket):
        self.socket = socket
        self.room = None
        self.number = None
        self.closing = False
        self._close_code = WSCloseCode.OK
        self._outbox = collections.deque()
        self._wake = asyncio.Event()
        self._received_at = collections.deque()
        self._writer = asyncio.ensure_future(self._write())

    def send(self, message):
        if self.closing:
            return
        if len(self._outbox) >= MOST_QUEUED_MESSAGES:
            self._outbox.clear()
            self.close(WSCloseCode.TRY_AGAIN_LATER)
            return
        try:
            text = to_text(message)
        except (ValueError, RecursionError):
            return  # relayed data nested too deep to write back out
        self._outbox.append(text)
        self._wake.set()

    def fail(self, text, code=WSCloseCode.POLICY_VIOLATION):
        """Says why in an error message, then closes."""
        self.send({'op': 'error', 'text': text})
        self.close(code)

    def close(self, code=WSCloseCode.OK):
        if not self.closing:
            self.closing = True
            self._close_code = code
            self._wake.set()

    def over_message_rate(self, now):
        """Counts a message received now; whether the socket sent too many lately."""
        window = self._received_at
        while window and now - window[0] >= MESSAGE_WINDOW_S:
            window.popleft()
        window.append(now)
        return len(window) > MOST_MESSAGES_PER_WINDOW

    async def finished(self):
        """Closes once what is queued went out, and waits for the close."""
        self.close(self._close_code)
        await self._writer

    async def _write(self):
        try:
            while True:
                while self._outbox:
                    await self.socket.send_str(self._outbox.popleft())
                if self.closing:
                    break
                self._wake.clear()
                await self._wake.wait()
        except (ConnectionError, RuntimeError):
            pass  # the other end went: nothing more can reach it
        await self.socket.close(code=self._close_code)


class Room:
    """A match waiting for its machines: the host and the guests connected now."""

    def __init__(self, code, machines, host):
        self.code = code
        self.machines = machines
        self.host = host
        self.guests = {}
        self.next_guest = HOST_PEER + 1
        self.expiry = None

    def peer(self, number):
        return self.host if number == HOST_PEER else self.guests.get(number)


class Signalling:
    """The rooms open now, and the handler of /signal."""

    def __init__(self):
        self.room_lifetime_s = seconds_from_environment('BKT_SIGNAL_ROOM_LIFETIME_S',
                                                        ROOM_LIFETIME_S)
        self.first_message_wait_s = seconds_from_environment('BKT_SIGNAL_FIRST_MESSAGE_WAIT_S',
                                                             FIRST_MESSAGE_WAIT_S)
        self.rooms = {}
        self.peers = set()

    async def handle(self, request):
        socket = web.WebSocketResponse(max_msg_size=FRAME_READ_LIMIT_BYTES, heartbeat=30.0)
        if not socket.can_prepare(request).ok:
            return web.Response(status=400, text='This address takes WebSocket connections.\n')
        await socket.prepare(request)
        peer = Peer(socket)
        if len(self.peers) >= MOST_SOCKETS:
            peer.fail('The server has too many connections open; try again later.',
                      WSCloseCode.TRY_AGAIN_LATER)
            await peer.finished()
            return socket
        self.peers.add(peer)
        loop = asyncio.get_running_loop()
        silence = loop.call_later(self.first_message_wait_s, peer.fail,
                                  f'No message came within {self.first_message_wait_s:g} seconds.')
        try:
            first = await self._read(peer)
            silence.cancel()
            if first is not None:
                self._take_role(peer, first)
            while not peer.closing:
                message = await self._read(peer)
                if message is None:
                    break
                self._relay(peer, message)
        finally:
            silence.cancel()
            self.peers.discard(peer)
            self._leave(peer)
            await peer.finished()
        return socket

    def close_all(self):
        """The server stops: every socket is closed as going away, with no
        message (a guest told "closed" would take it for the host leaving)."""
        for room in self.rooms.values():
            room.expiry.cancel()
            for peer in [room.host, *room.guests.values()]:
                peer.room = None
        self.rooms.clear()
        for peer in list(self.peers):
            peer.close(WSCloseCode.GOING_AWAY)

    async def _read(self, peer):
        """The next message as a JSON value, or None once the socket is done
        (closed, or closed here for a message it may not send)."""
        while not peer.closing:
            frame = await peer.socket.receive()
            if frame.type in (WSMsgType.CLOSE, WSMsgType.CLOSING, WSMsgType.CLOSED):
                return None
            if frame.type == WSMsgType.ERROR:
                # aiohttp closed it already (a frame over FRAME_READ_LIMIT_BYTES, or
                # one it could not read).
                peer.close(WSCloseCode.MESSAGE_TOO_BIG)
                return None
            if peer.over_message_rate(asyncio.get_running_loop().time()):
                peer.fail(f'Too many messages: at most {MOST_MESSAGES_PER_WINDOW} in '
                          f'{MESSAGE_WINDOW_S:g} seconds.')
                return None
            if frame.type != WSMsgType.TEXT:
                peer.fail('Messages must be JSON text.', WSCloseCode.UNSUPPORTED_DATA)
                return None
            if len(frame.data.encode('utf-8')) > MESSAGE_LIMIT_BYTES:
                peer.fail(f'A message may be at most {MESSAGE_LIMIT_BYTES} bytes.',
                          WSCloseCode.MESSAGE_TOO_BIG)
                return None
            try:
                return json.loads(frame.data, parse_constant=refuse_constant)
            except (ValueError, RecursionError):
                peer.fail('Messages must be JSON text.', WSCloseCode.UNSUPPORTED_DATA)
                return None
        return None

    def _take_role(self, peer, message):
        op = message.get('op') if isinstance(message, dict) else None
        if op == 'host':
            self._host(peer, message.get('machines'))
        elif op == 'join':
            self._join(peer, message.get('code'))
        else:
            peer.fail('The first message must host a match or join one.')

    def _host(self, peer, machines):
        if not is_whole_number(machines) or not FEWEST_MACHINES <= machines <= MOST_MACHINES:
            peer.fail(f'A match has {FEWEST_MACHINES} to {MOST_MACHINES} machines.')
            return
        if len(self.rooms) >= MOST_ROOMS:
            peer.fail('The server has too many matches open; try again later.',
                      WSCloseCode.TRY_AGAIN_LATER)
            return
        code = self._new_code()
        room = Room(code, machines, peer)
        room.expiry = asyncio.get_running_loop().call_later(self.room_lifetime_s, self._expire,
                                                            room)
        self.rooms[code] = room
        peer.room = room
        peer.number = HOST_PEER
        peer.send({'op': 'room', 'code': code})

    def _join(self, peer, code):
        if not isinstance(code, str):
            peer.fail("A join needs the match's code.")
            return
        code = code.strip().upper()
        room = self.rooms.get(code)
        if room is None:
            peer.fail(f'No match has the code {code}: it may have started, or ended.')
            return
        if len(room.guests) >= room.machines - 1:
            peer.fail(f'The match with the code {code} is full.')
            return
        peer.room = room
        peer.number = room.next_guest
        room.next_guest += 1
        room.guests[peer.number] = peer
        peer.send({'op': 'joined', 'peer': peer.number})
        room.host.send({'op': 'guest', 'peer': peer.number})

    def _relay(self, sender, message):
        room = sender.room
        if room is None or not isinstance(message, dict) or message.get('op') != 'signal':
            return
        to = message.get('to')
        if not is_whole_number(to) or to == sender.number or 'data' not in message:
            return
        if sender.number != HOST_PEER and to != HOST_PEER:
            return  # guests talk to the host only
        receiver = room.peer(to)
        if receiver is not None:
            receiver.send({'op': 'signal', 'from': sender.number, 'data': message['data']})

    def _leave(self, peer):
        room = peer.room
        if room is None:
            return
        peer.room = None
        if peer is room.host:
            self._close_room(room)
        else:
            room.guests.pop(peer.number, None)
            room.host.send({'op': 'gone', 'peer': peer.number})

    def _expire(self, room):
        room.host.fail('The match waited too long for its machines and was closed.',
                       WSCloseCode.OK)
        self._close_room(room)

    def _close_room(self, room):
        """The room goes at once; its guests are told and closed."""
        if self.rooms.get(room.code) is not room:
            return
        del self.rooms[room.code]
        room.expiry.cancel()
        room.host.room = None
        room.host.close()
        for guest in room.guests.values():
            guest.room = None
            guest.send({'op': 'closed'})
            guest.close()
        room.guests.clear()

    def _new_code(self):
        while True:
            code = ''.join(secrets.choice(CODE_LETTERS) for _ in range(CODE_LENGTH))
            if code not in self.rooms:
                return code
