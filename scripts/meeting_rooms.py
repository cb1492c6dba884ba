"""The desktops' rooms of the meeting point, in the one table of rooms the
pages' signalling keeps too (signalling.RoomTable): a desktop host opens a room
under the code it chose, refreshes it, closes it; a guest finds it by its code.

A desktop room lives ROOM_IDLE_S after its host's last refresh, at most
ROOM_LIFETIME_S, and goes on close. One address holds at most
MOST_ROOMS_PER_ADDRESS of them, all addresses MOST_ROOMS. Nothing is written
to disk. For tests only, BKT_MEET_ROOM_IDLE_S shortens the idle time.
"""
import asyncio
import secrets

from address_limits import Shares
from signalling import seconds_from_environment

DESKTOP_KIND = 'desktop'
ROOM_IDLE_S = 30.0
ROOM_LIFETIME_S = 24 * 3600.0
# The host refreshes well within the idle time, so that a lost refresh or two
# keep the room.
REFRESH_S = 10
MOST_ROOMS = 1024
MOST_ROOMS_PER_ADDRESS = 4


class DesktopRoom:
    """A desktop host's room: where the host's datagrams come from (its public
    address), its private and relayed addresses, the id its relay's
    credentials name."""

    kind = DESKTOP_KIND

    def __init__(self, code, public, client, now):
        self.code = code
        self.public = public
        self.client = client
        self.private = None
        self.relay = None
        self.relay_id = secrets.token_hex(8)
        self.opened_at = now
        self.expiry = None


class DesktopRooms:
    """Opens, refreshes, closes and finds desktop rooms in the table."""

    def __init__(self, table):
        self.table = table
        self.idle_s = seconds_from_environment('BKT_MEET_ROOM_IDLE_S', ROOM_IDLE_S)
        self.hosted = Shares(MOST_ROOMS_PER_ADDRESS, MOST_ROOMS)

    def host(self, code, public, client, private, relay):
        """Opens or refreshes the room: (the room, None), or (None, why not:
        'taken', or a bound of address_limits)."""
        loop = asyncio.get_running_loop()
        now = loop.time()
        room = self.table.by_code.get(code)
        if room is not None and (room.kind != DESKTOP_KIND or room.public != public):
            return None, 'taken'
        if room is None:
            refusal = self.hosted.refusal(client)
            if refusal:
                return None, refusal
            room = DesktopRoom(code, public, client, now)
            self.table.by_code[code] = room
            self.hosted.take(client)
        room.private = private
        room.relay = relay
        if room.expiry is not None:
            room.expiry.cancel()
        ends_at = min(now + self.idle_s, room.opened_at + ROOM_LIFETIME_S)
        room.expiry = loop.call_at(ends_at, self.close, room)
        return room, None

    def close(self, room):
        if self.table.by_code.get(room.code) is not room:
            return
        del self.table.by_code[room.code]
        self.hosted.give_back(room.client)
        room.expiry.cancel()

    def hosted_by(self, code, public):
        """The desktop room of the code whose host is at public, or None."""
        room = self.table.by_code.get(code)
        if room is None or room.kind != DESKTOP_KIND or room.public != public:
            return None
        return room

    def close_all(self):
        for room in [room for room in self.table.by_code.values() if room.kind == DESKTOP_KIND]:
            self.close(room)
