// What an online page says: the status line under the game and the page's
// title, and the figures the tests and the benchmark read
// (window.bktStatus.online).
var bktOnlineStatus = (function () {
  'use strict';
  var status = { role: null, code: null, state: '', machine: null, machines: null,
                 ended: false, machineLine: null, hiddenMachines: [], transportBytesSent: 0,
                 transportBytesReceived: 0, recording: null,
                 waits: 0, messagesSent: 0, messagesReceived: 0,  // for the benchmark
                 // Peers dropped for what they sent ({ peer, why }), and notes
                 // that were no notes: for the tests.
                 peersDropped: [], notesRefused: 0, noPathHints: 0,
                 // How this page reaches the others: 'direct', 'relayed' (through
                 // the server's TURN relay) or 'direct and relayed'; and by peer.
                 path: null, paths: {} };
  window.bktStatus.online = status;

  var statusLine = document.getElementById('online-status');
  var gameTitle = document.title;

  function say(text) {
    status.state = text;
    if (statusLine) {
      statusLine.textContent = text;
      statusLine.hidden = !text;
    }
  }
  function setTitle(text) { document.title = text ? text + ' \u2014 ' + gameTitle : gameTitle; }
  // The status line between waits and pauses: which machine this is.
  // The status line between waits and pauses: which machine this is, and how
  // it reaches the others.
  function restingLine() {
    if (status.ended || !status.machineLine) return '';
    return status.machineLine + (status.path ? ', ' + status.path : '');
  }
  function setPath(path) {
    var resting = status.state === restingLine() && status.state !== '';
    status.path = path;
    if (resting) say(restingLine());
  }

  return { status: status, say: say, setTitle: setTitle, restingLine: restingLine,
           setPath: setPath };
})();
