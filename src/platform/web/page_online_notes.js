// The pages' own notes: a hidden tab. A guest's note says only whether its
// tab is hidden: the host knows which machine each guest is (the welcome it
// sent, peerIsMachine) and passes the note on to the other guests in its own
// words, naming that machine. The host's notes name the machine, its own or a
// guest's; a guest takes notes from the host alone. The program reads and
// checks every note (readNote). The match waits for a hidden tab without
// taking its machine for gone, and the page says so.
var bktOnlineNotes = (function (onPage, peers) {
  'use strict';
  var status = onPage.status;
  var say = onPage.say;
  var setTitle = onPage.setTitle;
  var hostMachine = 1;
  var readNote = function () { return null; };  // the program's reader (page_library.js)
  var hiddenOnHost = {};  // a guest's page: machine -> true, as the host's notes say
  var showingPause = false;

  function noteText(hidden, machine) {
    var note = { hidden: hidden };
    if (machine) note.machine = machine;
    return JSON.stringify(note);
  }
  function ownNote() { return noteText(document.hidden, status.role === 'host' ? hostMachine : 0); }
  function sendNoteToAll(text, exceptNumber) {
    peers.all().forEach(function (peer) {
      if (peer.number !== exceptNumber && peer.open) peers.sendNote(peer, text);
    });
  }
  function passOn(peer, hidden) { sendNoteToAll(noteText(hidden, peer.machine), peer.number); }
  function sendOwnNoteToAll() { sendNoteToAll(ownNote(), -1); }
  // A peer's channels are open: it learns at once whether this tab is hidden.
  function peerOpened(peer) { peers.sendNote(peer, ownNote()); }

  function pageNote(peer, text) {
    var note = readNote(text);
    if (status.role === 'host' && note) {
      // Whatever machine it names, it speaks for its own.
      peer.hidden = note.hidden;
      if (peer.machine) passOn(peer, peer.hidden);
    } else if (status.role === 'guest' && note && peer.number === 0 && note.machine &&
               note.machine !== status.machine) {
      if (note.hidden) hiddenOnHost[note.machine] = true;
      else delete hiddenOnHost[note.machine];
    } else {
      status.notesRefused++;
      return;
    }
    showHidden();
  }
  function peerIsMachine(number, machine) {
    var peer = peers.find(number);
    if (status.role !== 'host' || !peer) return;
    peer.machine = machine;
    if (peer.hidden) {
      passOn(peer, true);
      showHidden();
    }
  }
  // Whether the page of peer `number` says its tab is hidden: the match
  // waits for it without taking it for gone.
  function peerHidden(number) {
    if (status.role === 'host') return Boolean(peers.find(number) && peers.find(number).hidden);
    return number === 0 && Boolean(hiddenOnHost[hostMachine]);
  }
  // A guest's page: the match says a machine left.
  function machineLeft(machine) {
    delete hiddenOnHost[machine];
    showHidden();
  }
  // A peer gone: on the host, its tab no longer pauses anyone; on a guest,
  // the host is gone and with it every note.
  function forgetNotesOf(peer) {
    if (status.role === 'host' && peer.machine && peer.hidden) passOn(peer, false);
    if (status.role === 'guest') hiddenOnHost = {};
    showHidden();
  }
  function hiddenMachines() {
    var machines = [];
    if (status.role === 'host') {
      peers.all().forEach(function (peer) {
        if (peer.machine && peer.hidden && machines.indexOf(peer.machine) < 0) {
          machines.push(peer.machine);
        }
      });
    } else {
      Object.keys(hiddenOnHost).forEach(function (machine) { machines.push(Number(machine)); });
    }
    return machines.sort(function (a, b) { return a - b; });
  }
  function showHidden() {
    var machines = hiddenMachines();
    status.hiddenMachines = machines;
    if (status.machine === null || status.ended) return;
    if (machines.length) {
      say(onPage.words.paused(machines));
      setTitle(onPage.words.pausedTitle(machines));
      showingPause = true;
    } else if (showingPause) {
      showingPause = false;
      say(onPage.restingLine());
      setTitle('');
    }
  }
  document.addEventListener('visibilitychange', function () {
    if (status.role) sendOwnNoteToAll();
  });

  return {
    setReader: function (reader) { readNote = reader; },
    pageNote: pageNote,
    peerOpened: peerOpened,
    forgetNotesOf: forgetNotesOf,
    peerIsMachine: peerIsMachine,
    peerHidden: peerHidden,
    machineLeft: machineLeft,
    sendOwnNoteToAll: sendOwnNoteToAll,
  };
})(bktOnlineStatus, bktOnlinePeers);
