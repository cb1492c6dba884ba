// What the program says on standard error when it stops early: why a headless
// run stopped, a wrong option in one line, no display without the libraries'
// own complaints.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "harness.h"

namespace bkt::e2e {
namespace {

// Runs that cannot go on are compared with the complete text they leave on standard error, so one
// extra line from a library fails the test. The table covers single runs; a replay needs a
// recording made first, and the run without a display needs a cleared environment, so these have
// tests of their own. The texts contain times such as 0.103 s, which makes the tests depend on a
// headless clock that gives the same times on every run.
struct StopCase {
    const char* name;
    std::vector<std::string> args;
    bool settings_file;
    int exit_code;
    const char* err;  // all of standard error
};

// Found by GoogleTest through the namespace of StopCase; it puts the row's name in failure reports
// instead of the raw bytes.
void PrintTo(const StopCase& c, std::ostream* out) {
    *out << c.name;
}

class RunnerStopMessage : public ::testing::TestWithParam<StopCase> {};

TEST_P(RunnerStopMessage, SaysWhyAndWhenInOneLine) {
    const StopCase& c = GetParam();
    const std::filesystem::path dir = fresh_dir(c.name);
    // Without the flag the program starts in a folder where no settings file was put, as in
    // headless_alone.
    if (c.settings_file) std::ofstream(dir / "BKTSav.dat", std::ios::binary) << "12.5\r\n";
    const RunResult run = run_binary(c.args, dir);
    EXPECT_EQ(run.exit_code, c.exit_code);
    // Full equality, including the newline at the end. The std::string on the left makes this a
    // comparison of text, not of pointers.
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "");
}

// The default limit counts from the script's last item: wait 1s puts that at 1 s, and 60 s more
// give the 61 s in the message. With --max-time the limit is the given 2.5 s, whatever the script
// holds.
INSTANTIATE_TEST_SUITE_P(
    Table, RunnerStopMessage,
    ::testing::Values(
        StopCase{"headless_alone",
                 {"--headless"},
                 false,
                 3,
                 "boundarium: headless run stopped at 0.001 s: the game waits for a key and no "
                 "script gives one (--keys or --script)\n"},
        StopCase{"script_runs_out",
                 {"--headless", "--seed", "1", "--keys", "\"n\" enter"},
                 true,
                 3,
                 "boundarium: headless run stopped at 0.103 s: the game waits for a key and the "
                 "script has no more\n"},
        StopCase{"max_time_reached",
                 {"--headless", "--seed", "1", "--keys", "\"n\" enter wait 1s enter", "--max-time",
                  "2.5"},
                 true,
                 3,
                 "boundarium: headless run stopped at 2.5 s: the time limit of --max-time was "
                 "reached\n"},
        StopCase{"default_time_limit",
                 {"--headless", "--seed", "1", "--keys", "\"n\" enter wait 1s enter"},
                 true,
                 3,
                 "boundarium: headless run stopped at 61 s: the time limit was reached, 60 s after "
                 "the script's last item (--max-time sets another)\n"},
        StopCase{"unknown_option",
                 {"--headless", "--foo"},
                 true,
                 2,
                 "boundarium: unknown option '--foo' (try --help)\n"},
        StopCase{"missing_value",
                 {"--headless", "--seed"},
                 true,
                 2,
                 "boundarium: --seed needs a value (try --help)\n"}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

TEST(RunnerMessages, AReplaySaysItsRecordingHasNoMoreKeys) {
    const std::filesystem::path dir = fresh_dir("replay");
    std::ofstream(dir / "BKTSav.dat", std::ios::binary) << "12.5\r\n";
    const RunResult recorded = run_binary(
        {"--headless", "--seed", "1", "--keys", "\"n\" enter", "--record", "run.rec"}, dir);
    // Fatal, because the replay below has nothing to read if this run went wrong. 3 is the
    // expected end here: the script has run out of keys.
    ASSERT_EQ(recorded.exit_code, 3) << recorded.err;
    const RunResult replayed = run_binary({"--headless", "--replay", "run.rec"}, dir);
    EXPECT_EQ(replayed.exit_code, 3);
    // The same 0.103 s as in the row script_runs_out, whose seed and keys were recorded, though no
    // --seed is given now. The text differs in naming the recording where that row names the
    // script.
    EXPECT_EQ(replayed.err,
              "boundarium: headless run stopped at 0.103 s: the game waits for a key and the "
              "recording has no more\n");
}

// True only for a non-empty BKT_RUNNER; a variable that is set but empty still means the native
// build.
bool another_build_is_under_test() {
    const char* runner = std::getenv("BKT_RUNNER");
    return runner != nullptr && *runner != '\0';
}

TEST(RunnerMessages, WithoutADisplayOnlyTheGameSpeaks) {
    if (another_build_is_under_test()) GTEST_SKIP() << "only the native build has a window";
    const std::filesystem::path dir = fresh_dir("no-display");
    std::ofstream(dir / "BKTSav.dat", std::ios::binary) << "12.5\r\n";
    std::filesystem::create_directory(dir / "runtime");
    // A clean environment: no DISPLAY, no Wayland; once without a runtime
    // folder, once with an empty one (where no compositor listens).
    for (const std::string& runtime :
         {std::string(), "XDG_RUNTIME_DIR=" + (dir / "runtime").string()}) {
        // env -i drops the variables of the desktop the tests may be started from, and HOME points
        // into the test folder so that nothing is looked up in the user's own.
        std::vector<std::string> command = {"/usr/bin/env", "-i", "PATH=/usr/bin:/bin",
                                            "HOME=" + dir.string()};
        // The order counts: env takes NAME=value only ahead of the program, and an empty argument
        // would be taken as the program to run.
        if (!runtime.empty()) command.push_back(runtime);
        command.push_back(BKT_BINARY);
        const RunResult run = run_command(command, {}, dir);
        EXPECT_EQ(run.exit_code, 1) << runtime;
        EXPECT_EQ(run.err,
                  "boundarium: cannot open a window: only the 'offscreen' video driver could "
                  "start. No display was found (is DISPLAY or WAYLAND_DISPLAY set?). Try "
                  "--headless.\n")
            << runtime;
    }
}

}  // namespace
}  // namespace bkt::e2e
