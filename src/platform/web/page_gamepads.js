// Gamepads for the browser backend: while at least one is connected the page
// looks at them every few milliseconds and hands each change to the game
// (bkt_page_take_gamepad_look); without one it does nothing at all, so a page
// without a controller keeps its cost. What the buttons mean is the game's
// business (dom_gamepads.cpp): the page passes the standard mapping's pressed
// buttons and the left stick's vertical axis.
var bktGamepads = (function () {
  'use strict';
  var lookIntervalMs = 16;
  var maxQueuedLooks = 64;
  var timer = 0;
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
    if (Object.keys(seen).length === 0 && timer) {
      clearInterval(timer);
      timer = 0;
    }
    if (changed) bktPage.wake();
  }

  window.addEventListener('gamepadconnected', function () {
    if (!timer) timer = setInterval(look, lookIntervalMs);
    look();
  });
  window.addEventListener('gamepaddisconnected', look);

  return {
    takeLook: function () { return looks.length ? looks.shift() : null; },
  };
})();
