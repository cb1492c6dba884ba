// The runner's own options, end to end: bad input exits 2 naming it, scripts
// from a file or standard input, the time limit, and the files written at the end.
#include <gtest/gtest.h>

#include <fstream>

#include "harness.h"

namespace bkt::e2e {
namespace {

// Rows of wrong input must end with 2 and leave the settings as they were, while the single tests
// follow runs that start properly and look at what they leave: output text, trace, picture and
// sound. Those that need a trace or extra files go through run_headless with a RunSpec, the others
// pass their arguments to run_binary directly. Several expect 3, which here means that the game
// was stopped from outside and not that something broke.
struct BadInput {
    const char* name;
    std::vector<std::string> args;
    // Looked up anywhere in standard error, so a row can give just the word that must be named.
    const char* message_names;
};

// Lets GoogleTest show a failing row by its name.
void PrintTo(const BadInput& c, std::ostream* out) {
    *out << c.name;
}

class RunnerBadInput : public ::testing::TestWithParam<BadInput> {};

TEST_P(RunnerBadInput, ExitsWithTwoAndNamesTheProblem) {
    const std::filesystem::path dir = fresh_dir(GetParam().name);
    std::ofstream(dir / "BKTSav.dat", std::ios::binary) << "12.5\r\n";
    const RunResult run = run_binary(GetParam().args, dir);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_NE(run.err.find(GetParam().message_names), std::string::npos) << run.err;
    EXPECT_EQ(run.file("BKTSav.dat"), "12.5\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Table, RunnerBadInput,
    ::testing::Values(BadInput{"unknown_option", {"--headless", "--bounce"}, "--bounce"},
                      BadInput{"missing_value", {"--headless", "--seed"}, "--seed"},
                      BadInput{"bad_token",
                               {"--headless", "--keys", "enter\n  jump"},
                               "line 2: unknown token 'jump'"},
                      BadInput{"bad_duration", {"--headless", "--keys", "wait 2x"}, "2x"},
                      BadInput{"missing_script",
                               {"--headless", "--script", "no-such-script.txt"},
                               "no-such-script.txt"}),
    [](const ::testing::TestParamInfo<BadInput>& info) { return std::string(info.param.name); });

TEST(RunnerOptions, HelpAndVersionNeedNoSettingsFile) {
    const std::filesystem::path dir = fresh_dir("help");
    const RunResult help = run_binary({"--help"}, dir);
    EXPECT_EQ(help.exit_code, 0);
    // Help is looked for on standard output, not on standard error where the refusals go.
    EXPECT_NE(help.out.find("--headless"), std::string::npos);
    const RunResult version = run_binary({"--version"}, dir);
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_NE(version.out.find("boundarium"), std::string::npos);
}

TEST(RunnerOptions, AScriptFileAndStandardInputDriveTheGameAlike) {
    // The remark after # ends with its line; the wait on the next line must still be read, or
    // title.txt would not be written.
    const std::string script = "\"n\" enter  # sound off\nwait 1s text title.txt\n";
    for (const bool from_stdin : {false, true}) {
        const std::filesystem::path dir = fresh_dir(from_stdin ? "stdin" : "file");
        std::ofstream(dir / "BKTSav.dat", std::ios::binary) << "12.5\r\n";
        std::ofstream(dir / "play.txt") << script;
        // The last argument is the text for standard input. It stays empty when the script comes
        // from play.txt, so the keys have one source in either run.
        const RunResult run = run_binary(
            {"--headless", "--trace", "trace.jsonl", "--script", from_stdin ? "-" : "play.txt"},
            dir, from_stdin ? script : "");
        EXPECT_EQ(run.exit_code, 3);  // the title waits for a key the script never gives
        EXPECT_EQ(run.stages(), (std::vector<std::string>{"start_up", "title_screen"}));
        EXPECT_NE(run.file("title.txt").value_or("").find("BOUNDARIUM"), std::string::npos);
        // The "n" at the start turned the sound off. TheWavFileHoldsTheTitleTune answers "y" and
        // checks the opposite.
        EXPECT_EQ(run.count("tone"), 0u);
    }
}

TEST(RunnerOptions, TheTimeLimitStopsANeverWaitingLoopAndTheEndIsTraced) {
    RunSpec request;
    request.settings = "12.5\r\n";
    request.script = "\"n\" enter wait 1s enter";  // into the menu, which never waits
    request.extra_args = {"--max-time", "5", "--screenshot", "end.png"};
    const RunResult run = run_headless(request);
    EXPECT_EQ(run.exit_code, 3);
    ASSERT_FALSE(run.trace.empty());
    // Refers into run.trace, so it is valid only as long as run lives, and only after the check
    // for an empty trace.
    const nlohmann::json& last = run.trace.back();
    EXPECT_EQ(last.value("event", ""), "end");
    EXPECT_EQ(last.value("code", -1), 3);
    // The stop comes at the limit or a little after it, never before; less than 0.01 s of
    // overshoot is accepted.
    EXPECT_GE(last.value("t", 0.0), 5.0);
    EXPECT_LT(last.value("t", 0.0), 5.01);
    const std::string png = run.file("end.png").value_or("");
    // Fatal, since substr(1, 3) throws on an empty string. 8 is the length of the PNG signature.
    ASSERT_GE(png.size(), 8u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
}

TEST(RunnerOptions, TheWavFileHoldsTheTitleTune) {
    RunSpec request;
    request.settings = "12.5\r\n";
    request.script = "\"y\" enter wait 2s";
    request.extra_args = {"--wav", "sound.wav"};
    const RunResult run = run_headless(request);
    EXPECT_EQ(run.exit_code, 3);
    const std::string wav = run.file("sound.wav").value_or("");
    // A plain WAV header takes 44 bytes: 12 for RIFF, size and WAVE, 24 for the format chunk and 8
    // for the head of the data chunk.
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(wav.substr(8, 4), "WAVE");
    // Some samples are not silent: the title tune sounded.
    bool heard = false;
    // Starts behind the header and takes two bytes at a time, stopping at the first pair that is
    // not zero. The test of i + 1 keeps an odd last byte from being read past the end.
    for (std::size_t i = 44; i + 1 < wav.size() && !heard; i += 2)
        heard = wav[i] != 0 || wav[i + 1] != 0;
    EXPECT_TRUE(heard);
}

}  // namespace
}  // namespace bkt::e2e
