#pragma once
// The program's exit status: the one list of what each value means. The
// players' part of the README and docs/DEVELOPING.md describe these values.

namespace bkt {

enum class ExitCode {
    // save_and_exit ran, Esc ended the calibration, or the run was stopped from
    // outside before the settings file was read.
    normal_end = 0,
    // An error report (the settings file missing or empty, a file store
    // failure), or no window could be opened.
    error_report = 1,
    // A bad command line, script or recording, or an output refused before the run.
    bad_input = 2,
    // Headless: the script ran out while the game waited for a key, or the time
    // limit was reached.
    headless_stopped = 3,
    // The run went its way, but an output file could not be written.
    output_not_written = 4,
    // Online play: a guest whose host left or could no longer be heard.
    online_host_left = 10,
    // Online play: the machines' games differed (out of step).
    online_out_of_step = 11,
    // Online play: the host did not let this machine join.
    online_refused = 12,
    // Online play: no host answered, or the port could not be opened.
    online_no_connection = 13,
};

constexpr int exit_status(ExitCode code) {
    return static_cast<int>(code);
}

}  // namespace bkt
