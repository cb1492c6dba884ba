// Online play in the page. The address asks for a match (?host=2..4, or
// ?join=CODE); the page finds the others through the signalling service of
// the server that served it (/signal, a WebSocket), and then talks to them
// over WebRTC data channels, straight from browser to browser. The match
// itself is the game's (its C++ side): this only carries its messages, as
// ENet does on the desktop, and says on the page what the match is doing.
// The host's page is the hub: every guest has one connection, to the host.
var bktOnline = (function () {
  'use strict';
  var params = new URLSearchParams(window.location.search);
  var status = { role: null, code: null, state: '', machine: null, machines: null,
                 ended: false, machineLine: null, hiddenMachines: [], transportBytesSent: 0,
                 transportBytesReceived: 0, recording: null,
                 waits: 0, messagesSent: 0, messagesReceived: 0,  // for the benchmark
                 // Peers dropped for what they sent ({ peer, why }), and notes
                 // that were no notes: for the tests.
                 peersDropped: [], notesRefused: 0, noPathHints: 0 };
  window.bktStatus.online = status;

  // ---- What the address asks for --------------------------------------------
  // Join codes as the program makes them (src/net/join_code.h): ten letters
  // from twenty, typed in any case, with or without the dash or blanks; shown
  // in groups of five, and on the wire and in a link as the letters alone.
  var codePattern = /^[ACDEFGHJKMNPRTUVWXYZ]{10}$/;
  var codeGroupLetters = 5;
  function normalCode(text) {
    return String(text || '').replace(/[- \t]/g, '').replace(/[a-z]/g, function (letter) {
      return letter.toUpperCase();
    });
  }
  function groupedCode(code) {
    var groups = [];
    for (var i = 0; i < code.length; i += codeGroupLetters) {
      groups.push(code.substr(i, codeGroupLetters));
    }
    return groups.join('-');
  }
  var notACode = 'That is not a valid join code.';
  var request = null;
  var unusableJoin = null;  // the ?join= that is no code, to be shown again
  if (params.has('host')) {
    var wanted = Number(params.get('host') || 2);
    if (wanted >= 2 && wanted <= 4 && Math.floor(wanted) === wanted) request = 'host\t' + wanted;
  } else if (params.has('join')) {
    if (codePattern.test(normalCode(params.get('join')))) {
      request = 'join\t' + normalCode(params.get('join'));
    } else {
      unusableJoin = params.get('join');
    }
  }
  // STUN servers for networks where the pages cannot reach each other
  // directly: ?stun=stun:HOST:PORT[,stun:HOST2:PORT]. None are needed on one network.
  var iceServers = (params.get('stun') || '').split(',').filter(function (url) {
    return /^stuns?:[^\s]+$/.test(url);
  }).map(function (url) { return { urls: url }; });

  // ---- The panel and the status line ----------------------------------------
  var panel = document.getElementById('online');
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

  function go(search) { window.location.search = search; }
  function showPanel(shown) { if (panel) panel.hidden = !shown; }
  if (panel) {
    [2, 3, 4].forEach(function (n) {
      var button = document.getElementById('host-' + n);
      if (button) button.addEventListener('click', function () { go('?host=' + n); });
    });
    var joinCode = document.getElementById('join-code');
    var joinButton = document.getElementById('join-button');
    var joinTyped = function () {
      var code = normalCode(joinCode.value);
      if (codePattern.test(code)) {
        go('?join=' + code);
      } else {
        say(notACode);
        joinCode.focus();
      }
    };
    if (joinButton) joinButton.addEventListener('click', joinTyped);
    if (joinCode) {
      joinCode.addEventListener('keydown', function (event) {
        if (event.key === 'Enter') joinTyped();
      });
    }
  }
  // A single game's panel goes once the player plays, so that nothing covers
  // the game; the page shows it again when loaded anew.
  function playerPlayed() {
    showPanel(false);
    if (!status.role && status.state === notACode) say('');
  }
  function showHostCode(code) {
    var box = document.getElementById('online-code-box');
    if (!box) return;
    var link = new URL(window.location.href);
    link.search = '?join=' + code;
    document.getElementById('online-code').textContent = groupedCode(code);
    showLink(link.href);
    box.hidden = false;
    if (loopbackHost.test(window.location.hostname)) linkForOthers(link);
  }
  function showLink(href) {
    var anchor = document.getElementById('online-link');
    anchor.href = href;
    anchor.textContent = href;
  }
  // A page opened at 127.0.0.1 would show a link that only this machine can
  // open: the server says at which addresses the others reach it, if any.
  var loopbackHost = /^(localhost|127\.\d+\.\d+\.\d+|\[::1\])$/;
  function linkForOthers(link) {
    fetch('/addresses', { cache: 'no-store' }).then(function (response) {
      return response.ok ? response.json() : null;
    }).then(function (answer) {
      if (!answer || !Array.isArray(answer.others)) return;
      var others = answer.others.filter(function (address) {
        return typeof address === 'string' && /^[0-9A-Fa-f.:]+$/.test(address);
      });
      if (others.length) {
        link.hostname = others[0].indexOf(':') >= 0 ? '[' + others[0] + ']' : others[0];
        showLink(link.href);
      } else {
        var onlyHere = document.getElementById('online-only-here');
        if (onlyHere) onlyHere.hidden = false;
      }
    }).catch(function () {
      // a server without the list (not ./web): the link stays as it is
    });
  }
  if (request) showPanel(false);

  // ---- What next, once a guest's match is over --------------------------------
  // Loading the same address again would join the same match, which is no
  // more: the page offers a single game here, or the join box for another.
  var whatNext = document.getElementById('online-what-next');
  function singleGameSearch() {
    var kept = window.location.search.replace(/^\?/, '').split('&').filter(function (part) {
      var name = part.split('=')[0];
      return part && name !== 'join' && name !== 'host';
    });
    return kept.length ? '?' + kept.join('&') : '';
  }
  function showJoinBox(code) {
    if (whatNext) whatNext.hidden = true;
    document.body.classList.remove('online-over');
    showPanel(true);
    var box = document.getElementById('join-code');
    if (box) {
      box.value = code || '';
      box.focus();
    }
  }
  if (whatNext) {
    document.getElementById('play-here').addEventListener('click', function () {
      go(singleGameSearch());
    });
    document.getElementById('join-another').addEventListener('click', function () {
      showJoinBox('');
    });
  }
  function offerWhatNext() {
    if (!whatNext) return;
    // The page's own "reload to play again" would only come back here.
    document.body.classList.add('online-over');
    whatNext.hidden = false;
  }
  // A join that cannot be is said, with the code as it came, to be put right.
  if (unusableJoin !== null) {
    showPanel(true);
    var typedBox = document.getElementById('join-code');
    if (typedBox) typedBox.value = unusableJoin;
    say(notACode);
  }

  // ---- Events for the game --------------------------------------------------
  // The numbers of the events the program takes; it says them itself
  // (setEventKinds) before it hosts or joins, so they are defined once.
  var eventKinds = {};
  // What one peer sent and the game has not taken yet is bounded, in
  // messages and in bytes. A running game takes its messages at once; a
  // hidden tab pauses the match and takes none, while the others send little
  // (a horizon now and then, the keys their players type). A peer whose
  // message finds its share full is dropped, but for a message sent once,
  // which may be lost anyway: that one goes when the share is half full.
  var maxQueuedMessagesPerPeer = 4096;
  var maxQueuedBytesPerPeer = 1024 * 1024;
  var events = [];
  var waker = null;
  var encoder = new TextEncoder();

  // `from`: the peer whose message it is, whose share it counts in.
  function queue(kind, peer, bytes, from) {
    events.push({ kind: kind, peer: peer, bytes: bytes || new Uint8Array(0), from: from || null });
    if (waker) {
      var w = waker;
      waker = null;
      w();
    }
  }
  function queueText(kind, text) { queue(kind, 0, encoder.encode(text)); }
  function queueMessage(peer, bytes, reliable) {
    var messages = peer.queuedMessages + 1;
    var total = peer.queuedBytes + bytes.length;
    if (!reliable && (2 * messages > maxQueuedMessagesPerPeer || 2 * total > maxQueuedBytesPerPeer)) {
      return;
    }
    if (messages > maxQueuedMessagesPerPeer || total > maxQueuedBytesPerPeer) {
      dropPeer(peer, 'more than the game has taken yet: ' + messages + ' messages, ' + total +
               ' bytes');
      return;
    }
    peer.queuedMessages = messages;
    peer.queuedBytes = total;
    queue(eventKinds.message, peer.number, bytes, peer);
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

  // ---- Signalling -----------------------------------------------------------
  var signal = null;
  var signalOpen = false;
  var openedOnce = false;  // the room was made, or the room joined

  function sendSignal(message) {
    if (signal && signalOpen) signal.send(JSON.stringify(message));
  }
  function openSignal(first, onMessage) {
    var scheme = window.location.protocol === 'https:' ? 'wss:' : 'ws:';
    try {
      signal = new WebSocket(scheme + '//' + window.location.host + '/signal');
    } catch (error) {
      queueText(eventKinds.failure, 'cannot reach the match server: ' + error.message);
      return;
    }
    signal.onopen = function () {
      signalOpen = true;
      sendSignal(first);
    };
    signal.onmessage = function (event) {
      var message = null;
      try {
        message = JSON.parse(event.data);
      } catch (unreadable) {
        return;
      }
      if (message && typeof message.op === 'string') onMessage(message);
    };
    signal.onclose = function () {
      signalOpen = false;
      signal = null;
      if (!openedOnce) {
        queueText(eventKinds.failure, 'the server that served this page offers no online ' +
                  'matches (serve it with ./web)');
      }
    };
  }
  function closeSignal() {
    if (!signal) return;
    var closing = signal;
    signal = null;
    signalOpen = false;
    closing.onclose = null;
    closing.close();
  }

  // ---- Data channels --------------------------------------------------------
  // Per peer: the connection and its channels. "reliable" is ordered and
  // resent, "fast" sends each message once, "page" carries the pages' own
  // notes (a hidden tab), never the game's messages.
  var peers = {};
  var channelLabels = ['reliable', 'fast', 'page'];
  // An unreliable message is dropped rather than queued behind a slow link.
  var maxQueuedFastBytes = 64 * 1024;
  // The most a peer may send in one message, as the game says (a match's
  // message, and a page's note): a peer that sends more is dropped.
  var limits = { messageBytes: 0, noteBytes: 0 };
  var readNote = function () { return null; };  // the program's reader (page_library.js)
  // A connection that stays disconnected this long is a peer gone.
  var silentPeerGoneMs = 4000;
  // A browser with no network path (no default route, say) offers no
  // candidates at all, and the page would wait for the connection's own
  // timeout: after this long without a candidate from either side or a
  // connection, the page says what may be wrong.
  var noPathHintMs = 5000;
  var noPathHint = 'No network path to the other page was found yet: try a STUN server ' +
    'with ?stun=stun:HOST:PORT in both pages\' addresses, or both machines on the same network.';

  function newPeer(number) {
    var pc = new RTCPeerConnection({ iceServers: iceServers });
    var peer = { number: number, pc: pc, channels: {}, open: false, gone: false,
                 pendingCandidates: [], silenceTimer: 0, queuedMessages: 0, queuedBytes: 0,
                 machine: 0, hidden: false,  // machine and hidden: the host's page's
                 ownCandidates: 0, theirCandidates: 0, hintTimer: 0 };
    peers[number] = peer;
    peer.hintTimer = setTimeout(function () {
      if (peer.open || peer.gone || (peer.ownCandidates && peer.theirCandidates)) return;
      status.noPathHints++;
      say(noPathHint);
    }, noPathHintMs);
    pc.onicecandidate = function (event) {
      if (!event.candidate) return;
      peer.ownCandidates++;
      signalPeer(number, { candidate: event.candidate.toJSON() });
    };
    pc.onconnectionstatechange = function () {
      clearTimeout(peer.silenceTimer);
      if (pc.connectionState === 'failed' || pc.connectionState === 'closed') peerGone(peer);
      // A page that went without closing its connection (a crash, a lost
      // network) stops answering: after a while it has left, as ENet's
      // timeout says on the desktop.
      if (pc.connectionState === 'disconnected') {
        peer.silenceTimer = setTimeout(function () { peerGone(peer); }, silentPeerGoneMs);
      }
    };
    pc.ondatachannel = function (event) { wireChannel(peer, event.channel); };
    return peer;
  }
  function signalPeer(number, data) { sendSignal({ op: 'signal', to: number, data: data }); }

  function wireChannel(peer, channel) {
    if (channelLabels.indexOf(channel.label) < 0) return;
    channel.binaryType = 'arraybuffer';
    peer.channels[channel.label] = channel;
    channel.onopen = function () { channelOpened(peer); };
    channel.onclose = function () { peerGone(peer); };
    channel.onmessage = function (event) {
      if (peer.gone) return;
      var data = event.data;
      var where = ' on the channel "' + channel.label + '"';
      if (channel.label === 'page') {
        // Text of more characters than the note's bytes is longer still in bytes.
        if (typeof data !== 'string' || data.length > limits.noteBytes) {
          dropPeer(peer, 'a note of ' + (data.length || data.byteLength) + where);
        } else {
          pageNote(peer, data);
        }
        return;
      }
      if (!(data instanceof ArrayBuffer)) {
        dropPeer(peer, 'text' + where);
      } else if (data.byteLength > limits.messageBytes) {
        dropPeer(peer, 'a message of ' + data.byteLength + ' bytes' + where);
      } else {
        status.messagesReceived++;
        queueMessage(peer, new Uint8Array(data), channel.label === 'reliable');
      }
    };
    if (channel.readyState === 'open') channelOpened(peer);
  }
  function channelOpened(peer) {
    if (peer.open || peer.gone) return;
    for (var i = 0; i < channelLabels.length; i++) {
      var channel = peer.channels[channelLabels[i]];
      if (!channel || channel.readyState !== 'open') return;
    }
    peer.open = true;
    clearTimeout(peer.hintTimer);
    queue(eventKinds.connected, peer.number);
    sendNote(peer, ownNote());
  }
  function peerGone(peer) {
    if (peer.gone) return;
    peer.gone = true;
    clearTimeout(peer.silenceTimer);
    clearTimeout(peer.hintTimer);
    delete peers[peer.number];
    try {
      peer.pc.close();
    } catch (closed) {
      // already closed
    }
    if (peer.open) queue(eventKinds.disconnected, peer.number);
    else if (status.role === 'guest') queueText(eventKinds.failure, 'the host\'s page could not be reached');
    forgetNotesOf(peer);
  }
  // A peer that sent what no page sends: it goes, as a machine that left, and
  // what it sent that the game has not taken yet goes with it.
  function dropPeer(peer, why) {
    status.peersDropped.push({ peer: peer.number, why: why });
    console.warn('online: dropped peer ' + peer.number + ', which sent ' + why);
    events = events.filter(function (event) { return event.from !== peer; });
    peer.queuedMessages = 0;
    peer.queuedBytes = 0;
    peerGone(peer);
  }

  function addCandidate(peer, candidate) {
    if (!peer.pc.remoteDescription) {
      peer.pendingCandidates.push(candidate);
      return;
    }
    peer.pc.addIceCandidate(candidate).catch(function () {});
  }
  function describe(peer, description) {
    var pc = peer.pc;
    return pc.setRemoteDescription(description).then(function () {
      peer.pendingCandidates.splice(0).forEach(function (c) { addCandidate(peer, c); });
      if (description.type !== 'offer') return null;
      return pc.createAnswer().then(function (answer) {
        return pc.setLocalDescription(answer);
      }).then(function () {
        signalPeer(peer.number, { description: pc.localDescription.toJSON() });
      });
    });
  }
  function peerSignal(peer, data) {
    if (!data || typeof data !== 'object') return;
    if (data.description && typeof data.description.sdp === 'string') {
      describe(peer, data.description).catch(function () { peerGone(peer); });
    } else if (data.candidate && typeof data.candidate === 'object') {
      peer.theirCandidates++;
      addCandidate(peer, data.candidate);
    }
  }

  // The host offers each guest its three channels.
  function offerTo(number) {
    var peer = newPeer(number);
    wireChannel(peer, peer.pc.createDataChannel('reliable', { ordered: true }));
    wireChannel(peer, peer.pc.createDataChannel('fast', { ordered: false, maxRetransmits: 0 }));
    wireChannel(peer, peer.pc.createDataChannel('page', { ordered: true }));
    peer.pc.createOffer().then(function (offer) {
      return peer.pc.setLocalDescription(offer);
    }).then(function () {
      signalPeer(number, { description: peer.pc.localDescription.toJSON() });
    }).catch(function () { peerGone(peer); });
  }

  function host(machines) {
    status.role = 'host';
    status.machines = machines;
    say('Opening a match for ' + machines + ' \u2026');
    openSignal({ op: 'host', machines: machines }, function (message) {
      if (message.op === 'room' && typeof message.code === 'string') {
        openedOnce = true;
        status.code = message.code;
        showHostCode(message.code);
        queueText(eventKinds.room, message.code);
      } else if (message.op === 'guest' && typeof message.peer === 'number') {
        offerTo(message.peer);
      } else if (message.op === 'signal' && peers[message.from]) {
        peerSignal(peers[message.from], message.data);
      } else if (message.op === 'gone' && peers[message.peer] && !peers[message.peer].open) {
        peerGone(peers[message.peer]);
      } else if (message.op === 'error' && typeof message.text === 'string') {
        if (!openedOnce) queueText(eventKinds.failure, message.text);
        else say(message.text);
      }
    });
  }

  function join(code) {
    status.role = 'guest';
    status.code = code;
    say('Joining the match ' + groupedCode(code) + ' \u2026');
    openSignal({ op: 'join', code: code }, function (message) {
      if (message.op === 'joined') {
        openedOnce = true;
      } else if (message.op === 'signal' && message.from === 0) {
        peerSignal(peers[0] || newPeer(0), message.data);
      } else if (message.op === 'error' && typeof message.text === 'string') {
        openedOnce = true;  // said here; the closing that follows adds nothing
        queueText(eventKinds.failure, message.text);
      } else if (message.op === 'closed' && !(peers[0] && peers[0].open)) {
        queueText(eventKinds.failure, 'the match ' + groupedCode(code) +
                  ' has started, or its host has gone');
      }
    });
  }

  function send(number, bytes, reliable) {
    var peer = peers[number];
    if (!peer || !peer.open) return;
    var channel = peer.channels[reliable ? 'reliable' : 'fast'];
    if (!channel || channel.readyState !== 'open') return;
    if (!reliable && channel.bufferedAmount > maxQueuedFastBytes) return;
    try {
      status.messagesSent++;
      channel.send(bytes);
    } catch (full) {
      // the channel is closing: its close event says the peer went
    }
  }
  function unsentBytes() {
    var total = 0;
    Object.keys(peers).forEach(function (number) {
      var channels = peers[number].channels;
      channelLabels.forEach(function (label) {
        if (channels[label] && channels[label].readyState === 'open') {
          total += channels[label].bufferedAmount;
        }
      });
    });
    return total;
  }
  function disconnect(number) {
    var peer = peers[number];
    if (!peer) return;
    // What was queued for it goes first.
    var tries = 0;
    (function closeWhenSent() {
      var buffered = 0;
      channelLabels.forEach(function (label) {
        var channel = peer.channels[label];
        if (channel && channel.readyState === 'open') buffered += channel.bufferedAmount;
      });
      if (buffered > 0 && ++tries < 50) {
        setTimeout(closeWhenSent, 20);
        return;
      }
      peer.open = false;  // the game asked for it: no event follows
      peerGone(peer);
    })();
  }
  function closeAll() {
    closeSignal();
    Object.keys(peers).forEach(function (number) {
      var peer = peers[number];
      peer.open = false;
      peerGone(peer);
    });
  }

  // ---- The pages' own notes: a hidden tab -----------------------------------
  // A guest's note says only whether its tab is hidden: the host knows which
  // machine each guest is (the welcome it sent, peerIsMachine) and passes the
  // note on to the other guests in its own words, naming that machine. The
  // host's notes name the machine, its own or a guest's; a guest takes notes
  // from the host alone. The program reads and checks every note (readNote).
  var hostMachine = 1;
  // The status line between waits and pauses: which machine this is.
  function restingLine() { return status.ended ? '' : status.machineLine || ''; }
  var hiddenOnHost = {};  // a guest's page: machine -> true, as the host's notes say
  var showingPause = false;

  function noteText(hidden, machine) {
    var note = { hidden: hidden };
    if (machine) note.machine = machine;
    return JSON.stringify(note);
  }
  function ownNote() { return noteText(document.hidden, status.role === 'host' ? hostMachine : 0); }
  function sendNote(peer, text) {
    var channel = peer.channels.page;
    if (channel && channel.readyState === 'open') channel.send(text);
  }
  function sendNoteToAll(text, exceptNumber) {
    Object.keys(peers).forEach(function (number) {
      if (Number(number) !== exceptNumber && peers[number].open) sendNote(peers[number], text);
    });
  }
  function passOn(peer, hidden) { sendNoteToAll(noteText(hidden, peer.machine), peer.number); }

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
    var peer = peers[number];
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
    if (status.role === 'host') return Boolean(peers[number] && peers[number].hidden);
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
      Object.keys(peers).forEach(function (number) {
        var peer = peers[number];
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
      var who = machines.map(function (m) { return 'machine ' + m; }).join(' and ');
      say('The match is paused: the tab of ' + who + ' is hidden.');
      setTitle('Paused for ' + who);
      showingPause = true;
    } else if (showingPause) {
      showingPause = false;
      say(restingLine());
      setTitle('');
    }
  }
  document.addEventListener('visibilitychange', function () {
    if (status.role) sendNoteToAll(ownNote(), -1);
  });
  // A closed page is a machine leaving: the others see its channels close.
  window.addEventListener('pagehide', function () {
    if (status.role) closeAll();
  });

  // ---- What the game says ---------------------------------------------------
  // The lobby ("1 of 2 machines are in") and waits ("waiting for machine 2")
  // go on the status line and into the page's title.
  function gameSays(text) {
    var lobby = /^(\d) of (\d) machines are in$/.exec(text);
    if (lobby) {
      var missing = Number(lobby[2]) - Number(lobby[1]);
      setTitle(missing > 0 ? 'Waiting for ' + missing + ' more machine' + (missing > 1 ? 's' : '')
                           : 'Starting');
      say(text + (missing > 0 ? ': waiting for ' + missing + ' more' : ''));
      return;
    }
    var waiting = /^waiting for machine (\d)$/.exec(text);
    if (waiting) {
      // A hidden tab is the reason the page already gives.
      if (status.hiddenMachines.indexOf(Number(waiting[1])) >= 0) return;
      setTitle('Waiting for machine ' + waiting[1]);
      say('Waiting for machine ' + waiting[1] + ' \u2026');
      return;
    }
    say(text.charAt(0).toUpperCase() + text.slice(1));
  }
  function waitOver() {
    if (status.hiddenMachines.length) return;
    setTitle('');
    say(restingLine());
  }
  function started(machine, machines) {
    status.machine = machine;
    status.machines = machines;
    closeSignal();  // the room goes: nobody else can join
    var box = document.getElementById('online-code-box');
    if (box) box.hidden = true;
    setTitle('');
    status.machineLine = 'Machine ' + machine + ' of ' + machines +
                         (status.role === 'host' ? ' (the host)' : '');
    say(status.machineLine);
    sendNoteToAll(ownNote(), -1);
  }
  function ended(text) {
    status.ended = true;
    setTitle('');
    if (text) say(text.charAt(0).toUpperCase() + text.slice(1));
    if (status.machine === null) {
      // No match to play (a wrong code, a refusal): the join box and the host
      // buttons stay, under the line that says what happened.
      showJoinBox(status.role === 'guest' ? groupedCode(status.code) : '');
    } else if (status.role === 'guest') {
      offerWhatNext();
    }
  }
  function offerRecording(text) {
    status.recording = text;
    var anchor = document.getElementById('recording-download');
    if (!anchor) return;
    anchor.href = URL.createObjectURL(new Blob([text], { type: 'text/plain' }));
    anchor.download = 'boundarium-match-' + (status.code || 'online') + '.rec';
    anchor.hidden = false;
  }

  // The transports' own bytes, headers and all, for the benchmark.
  function readTransportBytes() {
    var sent = 0;
    var received = 0;
    var reads = Object.keys(peers).map(function (number) {
      return peers[number].pc.getStats().then(function (report) {
        report.forEach(function (entry) {
          if (entry.type === 'transport') {
            sent += entry.bytesSent || 0;
            received += entry.bytesReceived || 0;
          }
        });
      });
    });
    return Promise.all(reads).then(function () {
      status.transportBytesSent = sent;
      status.transportBytesReceived = received;
      return { sent: sent, received: received };
    });
  }
  status.readTransportBytes = readTransportBytes;

  return {
    request: function () { return request; },
    host: host,
    join: join,
    setEventKinds: function (kinds) { eventKinds = kinds; },
    setLimits: function (messageBytes, noteBytes, reader) {
      limits.messageBytes = messageBytes;
      limits.noteBytes = noteBytes;
      readNote = reader;
    },
    peerIsMachine: peerIsMachine,
    peerHidden: peerHidden,
    machineLeft: machineLeft,
    take: take,
    send: send,
    wait: wait,
    disconnect: disconnect,
    unsentBytes: unsentBytes,
    close: closeAll,
    playerPlayed: playerPlayed,
    gameSays: gameSays,
    waitOver: waitOver,
    started: started,
    ended: ended,
    offerRecording: offerRecording,
  };
})();
