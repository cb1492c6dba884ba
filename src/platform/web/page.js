// The page side of the browser backend: key events, the canvas and its
// scaling, Web Audio, the tab's visibility and the game loop's short waits.
// The program's C++ side reaches it through page_library.js.
var bktPage = (function () {
  'use strict';
  var canvas = document.getElementById('screen');
  var note = document.getElementById('note');
  // A desynchronized canvas hands each picture to the compositor directly,
  // without a main-thread frame of the page: about half the cost of a picture.
  var context2d = canvas.getContext('2d', { alpha: false, desynchronized: true });

  // What the test and the benchmark read.
  var status = { firstPictureMs: null, sizes: [], pictures: 0, soundBlocks: 0, endCode: null,
                 trace: [], naps: 0, yields: 0, waits: 0, frameIntervalMs: null };
  window.bktStatus = status;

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
    // Ctrl and Cmd combinations stay the browser's (reload, close...); AltGr
    // arrives as Ctrl+Alt and types characters.
    if (event.metaKey || (event.ctrlKey && !event.altKey)) return;
    var usable = isOneCharacter(event.key) || gameKeyNames.indexOf(event.key) >= 0;
    if (!usable) return;
    event.preventDefault();
    startAudio();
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
    canvas.style.width = (width / ratio) + 'px';
    canvas.style.height = (height / ratio) + 'px';
  }
  window.addEventListener('resize', layout);
  layout();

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

  // Only the changed rows are copied into the canvas.
  function present(rgba, width, height, firstRow, rowCount) {
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
      layout();
    }
    var size = width + 'x' + height;
    if (status.sizes[status.sizes.length - 1] !== size) status.sizes.push(size);
    context2d.putImageData(new ImageData(rgba, width, height), 0, 0, 0, firstRow, width, rowCount);
    status.pictures++;
    if (status.firstPictureMs === null) status.firstPictureMs = performance.now();
  }

  function toggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(function () {});
    } else if (document.documentElement.requestFullscreen) {
      document.documentElement.requestFullscreen().catch(function () {});
    }
  }

  function showEnd(code) {
    status.endCode = code;
    note.textContent = 'The game has ended. Reload the page to play again.';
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

  // ---- Waits ----------------------------------------------------------------
  // A message to oneself comes back after one turn of the event loop, without
  // the minimum delay that timers have.
  var channel = new MessageChannel();
  var channelWaiters = [];
  channel.port1.onmessage = function () {
    var w = channelWaiters.shift();
    if (w) w();
  };
  function yieldTurn(done) {
    status.yields++;
    channelWaiters.push(done);
    channel.port2.postMessage(0);
  }
  function waitForInput(timeoutMs, done) {
    status.waits++;
    var finished = false;
    var timer = 0;
    function finish() {
      if (finished) return;
      finished = true;
      clearTimeout(timer);
      waker = null;
      done();
    }
    if (keyEvents.length > 0) {
      yieldTurn(finish);
      return;
    }
    waker = finish;
    timer = setTimeout(finish, timeoutMs);
  }

  function sleep(ms, done) {
    status.naps++;
    setTimeout(done, ms);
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
    hidden: function () { return document.hidden; },
    sleep: sleep,
    yieldTurn: yieldTurn,
    waitForInput: waitForInput,
    audioSampleRate: function () { return audioRunning() ? audio.sampleRate : 0; },
    audioNowSample: function () { return audio ? audio.currentTime * audio.sampleRate : 0; },
    playSamples: playSamples,
    restAudio: restAudio,
    wakeAudio: wakeAudio,
    traceWanted: function () { return traceWanted; },
    traceLine: function (line) { status.trace.push(line); },
  };
})();
