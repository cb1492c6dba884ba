// The C++ side's calls into the page (see page.h); the waits unwind and
// resume the program (Asyncify).
mergeInto(LibraryManager.library, {
  // A record for the C++ side: its length, 0 for none, -1 when it does not fit.
  $bktPageCopyRecord: function (record, out, capacity) {
    if (record === null) return 0;
    var length = lengthBytesUTF8(record);
    if (length + 1 > capacity) return -1;
    stringToUTF8(record, out, capacity);
    return length;
  },
  bkt_page_take_key_event__deps: ['$bktPageCopyRecord'],
  bkt_page_take_key_event: function (out, capacity) {
    return bktPageCopyRecord(bktPage.takeKeyEvent(), out, capacity);
  },
  bkt_page_toggle_fullscreen: function () { bktPage.toggleFullscreen(); },
  bkt_page_key_places_wanted: function () {
    return new URLSearchParams(window.location.search).has('key-places') ? 1 : 0;
  },
  bkt_page_take_gamepad_look__deps: ['$bktPageCopyRecord'],
  bkt_page_take_gamepad_look: function (out, capacity) {
    return bktPageCopyRecord(bktGamepads.takeLook(), out, capacity);
  },
  bkt_page_frame_interval_ms: function () { return bktPage.frameIntervalMs(); },
  bkt_page_present: function (rgba, width, height, firstRow, rowCount) {
    var bytes = new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4);
    bktPage.present(bytes, width, height, firstRow, rowCount);
  },
  bkt_page_show_end: function (code) { bktPage.showEnd(code); },
  bkt_page_hidden: function () { return bktPage.hidden() ? 1 : 0; },
  bkt_page_sleep_ms: function (ms) {
    return Asyncify.handleSleep(function (wakeUp) { bktPage.sleep(ms, wakeUp); });
  },
  bkt_page_yield: function () {
    return Asyncify.handleSleep(function (wakeUp) { bktPage.yieldTurn(wakeUp); });
  },
  bkt_page_wait_for_input: function (timeoutMs) {
    return Asyncify.handleSleep(function (wakeUp) { bktPage.waitForInput(timeoutMs, wakeUp); });
  },
  bkt_page_audio_sample_rate: function () { return bktPage.audioSampleRate(); },
  bkt_page_audio_now_sample: function () { return bktPage.audioNowSample(); },
  bkt_page_audio_play: function (samples, count, startSample) {
    bktPage.playSamples(HEAP16.subarray(samples >> 1, (samples >> 1) + count), startSample);
  },
  bkt_page_audio_rest: function () { bktPage.restAudio(); },
  bkt_page_audio_wake: function () { bktPage.wakeAudio(); },
  bkt_page_storage_load__deps: ['$FS', '$IDBFS'],
  bkt_page_storage_load: function (folder) {
    var path = UTF8ToString(folder);
    return Asyncify.handleSleep(function (wakeUp) {
      try {
        FS.mkdir(path);
        FS.mount(IDBFS, {}, path);
      } catch (error) {
        wakeUp(1);
        return;
      }
      FS.syncfs(true, function (error) { wakeUp(error ? 1 : 0); });
    });
  },
  bkt_page_storage_save__deps: ['$FS'],
  bkt_page_storage_save: function () {
    return Asyncify.handleSleep(function (wakeUp) {
      FS.syncfs(false, function (error) { wakeUp(error ? 1 : 0); });
    });
  },
  bkt_page_trace_wanted: function () { return bktPage.traceWanted() ? 1 : 0; },
  bkt_page_trace_line: function (line, length) {
    bktPage.traceLine(UTF8ArrayToString(HEAPU8, line, length));
  },
});
