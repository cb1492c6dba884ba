// What the online page has for the game and the game has not taken yet: a
// peer connected, a message, a peer gone, the room's code, a failure; and
// the game's wait for the next of them.
var bktOnlineEvents = (function (onPage) {
  'use strict';
  var status = onPage.status;
  // The numbers of the events the program takes; it says them itself
  // (setKinds) before it hosts or joins, so they are defined once.
  var eventKinds = {};
  var events = [];
  var waker = null;
  var encoder = new TextEncoder();

  // `kind`: the event's name in eventKinds; `from`: the peer whose message it
  // is, whose share of what waits it counts in.
  function queue(kind, peer, bytes, from) {
    events.push({ kind: eventKinds[kind], peer: peer, bytes: bytes || new Uint8Array(0),
                  from: from || null });
    if (waker) {
      var w = waker;
      waker = null;
      w();
    }
  }
  function queueText(kind, text) { queue(kind, 0, encoder.encode(text)); }
  // What a dropped peer sent and the game has not taken yet goes with it.
  function forgetFrom(peer) {
    events = events.filter(function (event) { return event.from !== peer; });
  }
  function take() {
    var event = events.shift();
    if (!event) return null;
    if (event.from) {
      event.from.queuedMessages--;
      event.from.queuedBytes -= event.bytes.length;
    }
    return event;
  }

  function wait(timeoutMs, done) {
    status.waits++;
    bktPage.wakeableWait(timeoutMs, bktPage.resumed(done), events.length > 0,
                         function (w) { waker = w; });
  }

  return {
    setKinds: function (kinds) { eventKinds = kinds; },
    queue: queue,
    queueText: queueText,
    forgetFrom: forgetFrom,
    take: take,
    wait: wait,
  };
})(bktOnlineStatus);
