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
    // Online play adds its own codes from 5 on (the host left, out of step).
};

constexpr int exit_status(ExitCode code) {
    return static_cast<int>(code);
}

}  // namespace bkt
