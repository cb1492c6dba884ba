// Gamepads for the browser backend: while at least one is connected the page
// looks at them at the game's own turns, at most once every few milliseconds,
// and hands each change to the game (bkt_page_take_gamepad_look); a wait for a
// key then lasts no longer than that, so a press ends it soon. Without a
// gamepad it does nothing at all. No timer of its own wakes the page, so a
// battle with a controller costs what one without does. What the buttons
// mean is the game's business (dom_gamepads.cpp): the page passes the
// standard mapping's pressed buttons and the left stick's vertical axis.
var bktGamepads = (function () {
  'use strict';
  var lookIntervalMs = 16;
  var maxQueuedLooks = 64;
  var connected = false;  // a gamepad came, and the last look still saw one
  var lastLookMs = -Infinity;
  var lastState = {};  // gamepad index -> "bits\taxis" last handed over
  var looks = [];

  function stateOf(pad) {
    var bits = 0;
    for (var i = 0; i < pad.buttons.length && i < 31; i++) {
      if (pad.buttons[i] && pad.buttons[i].pressed) bits |= (1 << i);
    }
    var axis = pad.axes.length > 1 ? pad.axes[1] : 0;
    axis = Math.max(-32768, Math.min(32767, Math.round(axis * 32767)));
    return (bits >>> 0) + '\t' + axis;
  }

  function queue(record) {
    if (looks.length < maxQueuedLooks) looks.push(record);
  }

  function look() {
    window.bktStatus.gamepadLooks = (window.bktStatus.gamepadLooks || 0) + 1;  // for the benchmark
    lastLookMs = performance.now();
    var pads = navigator.getGamepads ? navigator.getGamepads() : [];
    var seen = {};
    var changed = false;
    for (var i = 0; i < pads.length; i++) {
      var pad = pads[i];
      if (!pad || pad.connected === false) continue;
      seen[pad.index] = true;
      var state = stateOf(pad);
      if (lastState[pad.index] === state) continue;
      lastState[pad.index] = state;
      queue('G' + pad.index + '\t' + state);
      changed = true;
    }
    for (var index in lastState) {
      if (seen[index]) continue;
      delete lastState[index];
      queue('X' + index);
      changed = true;
    }
    if (Object.keys(seen).length === 0) connected = false;
    return changed;
  }

  window.addEventListener('gamepadconnected', function () {
    connected = true;
    if (look()) bktPage.wake();
  });
  window.addEventListener('gamepaddisconnected', function () {
    if (look()) bktPage.wake();
  });

  return {
    takeLook: function () {
      if (connected && performance.now() - lastLookMs >= lookIntervalMs) look();
      return looks.length ? looks.shift() : null;
    },
    // The longest a wait for a key may last: a look comes at its end.
    waitLimitMs: function () { return connected ? lookIntervalMs : Infinity; },
  };
})();
