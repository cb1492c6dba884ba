// The page side of the browser backend: key events, the canvas and its
// scaling, Web Audio, the tab's visibility and the game loop's short waits.
// The program's C++ side reaches it through page_library.js.
var bktPage = (function () {
  'use strict';
  // The game's picture's size, at the mode's own size; not shown itself (see
  // the view).
  var canvas = document.getElementById('screen');
  // What the page shows: the picture sharply scaled, through WebGL, or where
  // the browser has none by the page's script into a 2D canvas
  // (page_sharp_view_2d.js): the same picture either way.
  // ?webgl: through WebGL even where the browser draws it in software (the
  // browser test, whose Chromium has no GPU).
  var view = document.getElementById('view');
  var renderer = 'webgl';
  var sharpView = bktSharpView.create(view, new URLSearchParams(window.location.search)
    .has('webgl'));
  if (!sharpView) {
    renderer = '2d';
    // A canvas whose WebGL failed after all (its shader) takes no 2D context:
    // the picture goes on a fresh one.
    var fresh = view.cloneNode(false);
    view.parentNode.replaceChild(fresh, view);
    view = fresh;
    sharpView = bktSharpView2d.create(view);
  }
  var note = document.getElementById('note');
  // A passing note (fullscreenNoteMs) takes the note's place only where it
  // says nothing else, and goes after a while.
  var fullscreenNoteMs = 5000;
  function showNoteFor(durationMs, text) {
    if (!note.hidden) return;
    note.textContent = text;
    note.hidden = false;
    setTimeout(function () {
      if (note.textContent === text) note.hidden = true;
    }, durationMs);
  }

  // What the test and the benchmark read.
  var status = { firstPictureMs: null, sizes: [], pictures: 0, soundBlocks: 0, endCode: null,
                 trace: [], naps: 0, yields: 0, waits: 0, frameIntervalMs: null, filesKept: 0,
                 computerNote: null, renderer: renderer };
  window.bktStatus = status;

  // ---- Opened from disk -----------------------------------------------------
  // Browsers give a page opened from a file no way to fetch the game's code
  // (boundarium.wasm) and no lasting storage, so the page stays black.
  function sayItMustBeServed() {
    note.textContent = 'This page must be served by a web server, not opened from disk: run ' +
      './web serve and open the address it prints. A browser does not let a page opened from ' +
      'a file load the game\'s code (boundarium.wasm) or keep its speed setting.';
    note.hidden = false;
  }
  if (window.location.protocol === 'file:') sayItMustBeServed();

  // ---- Keys ---------------------------------------------------------------
  var maxQueuedKeys = 64;  // the game's own buffer is smaller; this only bounds memory
  var keyEvents = [];
  var gameKeyNames = ['Enter', 'Escape', 'Esc', 'Backspace', 'Tab', 'ArrowUp', 'ArrowDown',
                      'ArrowLeft', 'ArrowRight', 'F11'];
  var waker = null;  // ends the current wait early

  function wake() {
    if (waker) {
      var w = waker;
      waker = null;
      w();
    }
  }

  function isOneCharacter(key) {
    return key.length === 1 || (key.length === 2 && key.codePointAt(0) > 0xffff);
  }

  window.addEventListener('keydown', function (event) {
    if (status.endCode !== null) return;  // the game has ended: keys are the page's again
    // What is typed into the online panel is the panel's.
    if (event.target && event.target.closest && event.target.closest('#online')) return;
    // Ctrl and Cmd combinations stay the browser's (reload, close...); AltGr
    // arrives as Ctrl+Alt and types characters.
    if (event.metaKey || (event.ctrlKey && !event.altKey)) return;
    var usable = isOneCharacter(event.key) || gameKeyNames.indexOf(event.key) >= 0;
    if (!usable) return;
    event.preventDefault();
    startAudio();
    if (window.bktOnline) bktOnline.playerPlayed();
    showComputerPanel(false);
    if (keyEvents.length < maxQueuedKeys) {
      keyEvents.push((event.altKey ? 'a' : '-') + (event.repeat ? 'r' : '-') + event.code +
                     '\t' + event.key);
    }
    wake();
  });

  // ---- Canvas ---------------------------------------------------------------
  // The picture fills the page at 4:3, centred on black. Where the canvas's
  // width fits a whole number of times without losing much of the page, it
  // is scaled by that whole number, so that every pixel is as wide as the next.
  var wholeScaleKeeps = 0.8;
  function layout() {
    var ratio = window.devicePixelRatio || 1;
    var pageWidth = window.innerWidth * ratio;
    var pageHeight = window.innerHeight * ratio;
    var width = Math.min(pageWidth, pageHeight * 4 / 3);
    var whole = Math.floor(width / canvas.width);
    if (whole >= 1 && whole * canvas.width >= wholeScaleKeeps * width) width = whole * canvas.width;
    width = Math.floor(width);
    var height = Math.floor(width * 3 / 4);
    fitView(width, height);
    // Centred on whole screen pixels: half a pixel off would blur every edge.
    view.style.left = (Math.floor((pageWidth - width) / 2) / ratio) + 'px';
    view.style.top = (Math.floor((pageHeight - height) / 2) / ratio) + 'px';
    view.style.width = (width / ratio) + 'px';
    view.style.height = (height / ratio) + 'px';
  }

  // Sharp pixels at any size, as the window has them: the view has the
  // page's own pixels, each weighed by area.
  function fitView(width, height) { sharpView.resize(width, height); }
  window.addEventListener('resize', layout);
  layout();
  // The game's picture as the page holds it, row by row, 4 bytes a pixel:
  // what the browser test compares with the headless runner's.
  window.bktPicture = function () { return sharpView.picture(); };

  // The game shows at most one picture a display frame. The frame interval
  // is measured over a few animation frames now and then; the game itself
  // paces its pictures on timers, because asking for every animation frame
  // costs the page a main-thread frame each time. A busy page skips frames,
  // so a gap can be a few intervals long: the lower quartile is taken.
  var frameIntervalMs = 1000 / 60;
  var measuredGaps = 12;
  var remeasureMs = 10000;
  var measuring = false;
  function measureFrameInterval() {
    if (measuring) return;
    measuring = true;
    var times = [];
    function tick(time) {
      times.push(time);
      if (times.length <= measuredGaps) {
        requestAnimationFrame(tick);
        return;
      }
      measuring = false;
      var gaps = [];
      for (var i = 1; i < times.length; i++) gaps.push(times[i] - times[i - 1]);
      gaps.sort(function (a, b) { return a - b; });
      var gap = gaps[gaps.length >> 2];
      if (gap >= 4 && gap <= 100) frameIntervalMs = gap;
      status.frameIntervalMs = frameIntervalMs;
    }
    requestAnimationFrame(tick);
  }
  measureFrameInterval();
  setInterval(measureFrameInterval, remeasureMs);

  // Only the changed rows are sent on.
  function present(rgba, width, height, firstRow, rowCount) {
    var resized = canvas.width !== width || canvas.height !== height;
    if (resized) {
      canvas.width = width;
      canvas.height = height;
    }
    var size = width + 'x' + height;
    if (status.sizes[status.sizes.length - 1] !== size) status.sizes.push(size);
    sharpView.present(rgba, width, height, firstRow, rowCount);
    if (resized) layout();
    status.pictures++;
    if (status.firstPictureMs === null) status.firstPictureMs = performance.now();
  }

  // The browser may refuse (a page in a frame that may not, a key it did
  // not count as the player's): the page goes on as it was, and says why.
  function toggleFullscreen() {
    var refused = function (error) {
      console.error('fullscreen:', error);
      showNoteFor(fullscreenNoteMs, 'The browser did not switch full screen: ' + error.message);
    };
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(refused);
    } else if (document.documentElement.requestFullscreen) {
      document.documentElement.requestFullscreen().catch(refused);
    }
  }

  function showEnd(code) {
    status.endCode = code;
    note.textContent = (status.computerNote ? status.computerNote + ' ' : '') +
      'The game has ended. Reload the page to play again.';
    note.hidden = false;
  }

  // ---- Sound ----------------------------------------------------------------
  var audio = null;
  var audioResting = false;  // suspended by the game while nothing sounds
  function startAudio() {
    var AudioContextClass = window.AudioContext || window.webkitAudioContext;
    if (!AudioContextClass) return;
    if (!audio) audio = new AudioContextClass({ latencyHint: 'interactive' });
    if (audio.state === 'suspended' && !document.hidden) audio.resume();
  }
  function audioRunning() {
    return audio !== null && (audio.state === 'running' || audioResting);
  }
  // A silent output still costs the page a little all the time.
  function restAudio() {
    if (!audio || audioResting || audio.state !== 'running') return;
    audioResting = true;
    audio.suspend();
  }
  function wakeAudio() {
    if (!audio || !audioResting) return;
    audioResting = false;
    if (!document.hidden) audio.resume();
  }
  function playSamples(samples, startSample) {
    var buffer = audio.createBuffer(1, samples.length, audio.sampleRate);
    var data = buffer.getChannelData(0);
    for (var i = 0; i < samples.length; i++) data[i] = samples[i] / 32768;
    var source = audio.createBufferSource();
    source.buffer = buffer;
    source.connect(audio.destination);
    source.start(startSample / audio.sampleRate);
    status.soundBlocks++;
  }

  // ---- Visibility -----------------------------------------------------------
  document.addEventListener('visibilitychange', function () {
    if (audio && !audioResting) {
      if (document.hidden) audio.suspend();
      else audio.resume();
    }
    if (!document.hidden) measureFrameInterval();
    wake();
  });

  // ---- The kept file ---------------------------------------------------------
  // The settings file as the game would save it at this moment, handed over
  // before each of the page's turns. Hiding or leaving the page stores it, as
  // closing the window saves the pace: a hidden tab may be closed without
  // another word, and a closing page runs no more of the game.
  var keptFile = null;
  function keepFile(path, text, store) {
    keptFile = text ? { path: path, text: text, store: store } : null;
  }
  function storeKeptFile() {
    if (!keptFile) return;
    var file = keptFile;
    file.store(file.path, file.text, function (error) {
      if (error) console.error('storage: the speed setting was not stored:', error);
      else status.filesKept++;
    });
  }
  document.addEventListener('visibilitychange', function () {
    if (document.hidden) storeKeptFile();
  });
  window.addEventListener('pagehide', storeKeptFile);
  // The page is never kept frozen for the back button (an unload handler
  // keeps the browser from it): a page frozen there may hold the stored
  // files in the middle of a write, and the next page of the game in the tab
  // would wait for them before it can start.
  window.addEventListener('unload', function () {});

  // ---- Starting again -------------------------------------------------------
  // A stored setting the game cannot read stops every start with its error
  // report; the player gets a way out that needs no browser settings.
  function offerFreshStart(path, text, store) {
    note.textContent = 'The game could not use its stored speed setting (the report above says ' +
      'why). Start again stores 0 there, so that the game measures the speed anew. ';
    var button = document.createElement('button');
    button.id = 'start-again';
    button.textContent = 'Start again';
    button.addEventListener('click', function () {
      button.disabled = true;
      store(path, text, function (error) {
        if (!error) {
          window.location.reload();
          return;
        }
        note.textContent = 'The browser did not store the setting (' + error + '). Clearing ' +
          'this site\'s data in the browser\'s settings starts the game afresh.';
      });
    });
    note.appendChild(button);
    note.hidden = false;
    button.focus();
  }

  // ---- Waits ----------------------------------------------------------------
  // A message to oneself comes back after one turn of the event loop, without
  // the minimum delay that timers have.
  var channel = new MessageChannel();
  var channelWaiters = [];
  channel.port1.onmessage = function () {
    var w = channelWaiters.shift();
    if (w) w();
  };
  // When the program last gave the browser a turn (any of its waits, the
  // network's too, ended then).
  var lastTurnMs = 0;
  function resumed(done) {
    return function () {
      lastTurnMs = performance.now();
      done();
    };
  }
  function yieldTurn(done) {
    status.yields++;
    done = resumed(done);
    channelWaiters.push(done);
    channel.port2.postMessage(0);
  }
  // Waits up to timeoutMs, or one turn when something is `ready` already; the
  // function handed to `setWaker` ends the wait early (null once it is over).
  // The program waits in one place at a time.
  function wakeableWait(timeoutMs, done, ready, setWaker) {
    var finished = false;
    var timer = 0;
    function finish() {
      if (finished) return;
      finished = true;
      clearTimeout(timer);
      setWaker(null);
      done();
    }
    if (ready) {
      yieldTurn(finish);
      return;
    }
    setWaker(finish);
    timer = setTimeout(finish, timeoutMs);
  }
  function waitForInput(timeoutMs, done) {
    status.waits++;
    wakeableWait(Math.min(timeoutMs, bktGamepads.waitLimitMs()), resumed(done),
                 keyEvents.length > 0, function (w) { waker = w; });
  }

  function sleep(ms, done) {
    status.naps++;
    setTimeout(resumed(done), ms);
  }

  // ---- Computer players -----------------------------------------------------
  // ?computer=2P,4P&level=2: the computer plays those players (as the battle
  // names them in the match mode chosen). The panel's choice, before play,
  // loads the page anew with it in the address; the page's other settings stay.
  var computerPanel = document.getElementById('computer');
  var computerPlayers = ['1P', '2P', '3P', '4P'];
  function computerRequest() {
    var params = new URLSearchParams(window.location.search);
    var players = params.get('computer');
    if (players === null) return null;
    return players + '\t' + (params.get('level') || '');
  }
  function computerRefused(text) {
    status.computerNote = 'The computer plays nobody here: ' + text + '.';
    note.textContent = status.computerNote;
    note.hidden = false;
  }
  function showComputerPanel(shown) { if (computerPanel) computerPanel.hidden = !shown; }
  function chooseComputerPlayers() {
    var params = new URLSearchParams(window.location.search);
    var chosen = computerPlayers.filter(function (player) {
      return document.getElementById('computer-' + player).checked;
    });
    if (chosen.length) {
      params.set('computer', chosen.join(','));
      params.set('level', document.getElementById('computer-level').value);
    } else {
      params.delete('computer');
      params.delete('level');
    }
    window.location.search = params.toString().replace(/%2C/g, ',');
  }
  if (computerPanel) {
    var addressed = new URLSearchParams(window.location.search);
    // A guest's page plays no computer players: the match's host chooses them.
    if (addressed.has('join')) showComputerPanel(false);
    var asked = (addressed.get('computer') || '').toUpperCase().split(',');
    computerPlayers.forEach(function (player) {
      var box = document.getElementById('computer-' + player);
      box.checked = asked.indexOf(player) >= 0;
      box.addEventListener('change', chooseComputerPlayers);
    });
    var levelChoice = document.getElementById('computer-level');
    if (/^[123]$/.test(addressed.get('level') || '')) levelChoice.value = addressed.get('level');
    levelChoice.addEventListener('change', function () {
      if (asked.join('')) chooseComputerPlayers();
    });
  }

  // ---- Trace ----------------------------------------------------------------
  var traceWanted = new URLSearchParams(window.location.search).has('trace');

  return {
    takeKeyEvent: function () { return keyEvents.length ? keyEvents.shift() : null; },
    wake: wake,
    toggleFullscreen: toggleFullscreen,
    frameIntervalMs: function () { return frameIntervalMs; },
    present: present,
    showEnd: showEnd,
    keepFile: keepFile,
    offerFreshStart: offerFreshStart,
    hidden: function () { return document.hidden; },
    sleep: sleep,
    yieldTurn: yieldTurn,
    resumed: resumed,
    msSinceTurn: function () { return performance.now() - lastTurnMs; },
    waitForInput: waitForInput,
    wakeableWait: wakeableWait,
    audioSampleRate: function () { return audioRunning() ? audio.sampleRate : 0; },
    audioNowSample: function () { return audio ? audio.currentTime * audio.sampleRate : 0; },
    playSamples: playSamples,
    restAudio: restAudio,
    wakeAudio: wakeAudio,
    traceWanted: function () { return traceWanted; },
    computerRequest: computerRequest,
    computerRefused: computerRefused,
    traceLine: function (line) { status.trace.push(line); },
  };
})();
