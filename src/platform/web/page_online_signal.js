// The online page's connection to the signalling service of the server that
// served it (/signal, a WebSocket): it makes or joins the room and carries
// the pages' offers, answers and candidates until their own connection is up.
var bktOnlineSignal = (function (onPage, events) {
  'use strict';
  var signal = null;
  var signalOpen = false;
  var openedOnce = false;  // the room was made, or the room joined

  function send(message) {
    if (signal && signalOpen) signal.send(JSON.stringify(message));
  }
  // Opens the connection, sends `first` once it is open, and hands every
  // message that has an op to onMessage.
  function open(first, onMessage) {
    var scheme = window.location.protocol === 'https:' ? 'wss:' : 'ws:';
    try {
      signal = new WebSocket(scheme + '//' + window.location.host + '/signal');
    } catch (error) {
      // Handled: the program ends the match with this, and the page says it.
      events.queueText('failure', onPage.words.noServer(error.message));
      return;
    }
    signal.onopen = function () {
      signalOpen = true;
      send(first);
    };
    signal.onmessage = function (event) {
      var message = null;
      try {
        message = JSON.parse(event.data);
      } catch (error) {
        console.error('online: the match server sent what is no JSON:', error);
        return;
      }
      if (message && typeof message.op === 'string') onMessage(message);
    };
    signal.onclose = function () {
      signalOpen = false;
      signal = null;
      if (!openedOnce) {
        events.queueText('failure', onPage.words.noMatches);
      }
    };
  }
  function close() {
    if (!signal) return;
    var closing = signal;
    signal = null;
    signalOpen = false;
    closing.onclose = null;
    closing.close();
  }

  return {
    open: open,
    close: close,
    send: send,
    // The room was made or joined, or what went wrong was said: a closing
    // connection adds nothing.
    opened: function () { openedOnce = true; },
    wasOpened: function () { return openedOnce; },
  };
})(bktOnlineStatus, bktOnlineEvents);
