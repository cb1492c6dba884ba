// Recording runs of the real program and replaying them headless: the replay's
// trace and final screen are the original's, event for event and pixel for
// pixel, and the replay never touches the settings file. A recording cut at
// any byte replays up to its last whole line or is refused with exit code 2.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

namespace bkt::e2e {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t no_time = std::numeric_limits<std::int64_t>::max();

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// The trace line's event name and time in ns. Every line begins
// {"event":"NAME","t":SECONDS, which is all that is read here.
std::string event_of(const std::string& line) {
    const std::size_t start = line.find("\"event\":\"") + 9;
    return line.substr(start, line.find('"', start) - start);
}
std::int64_t time_of(const std::string& line) {
    return std::llround(std::stod(line.substr(line.find("\"t\":") + 4)) * 1e9);
}

struct Played {
    RunResult run;
    std::vector<std::string> trace;  // the trace file's lines as written
    std::string screenshot;          // the PNG's bytes
    std::string recording;           // the recording written, if any
};

Played collect(RunResult run) {
    Played played;
    played.trace = lines_of(read_file(run.dir / "trace.jsonl"));
    played.screenshot = read_file(run.dir / "end.png");
    played.recording = read_file(run.dir / "run.rec");
    played.run = std::move(run);
    return played;
}

// A headless run with a script, recorded; without --seed the game takes the
// seed from the time of day, as a player's run does.
Played record(const std::string& name, const std::optional<std::string>& settings,
              const std::string& script, std::vector<std::string> extra_args = {}) {
    const fs::path dir = fresh_dir(name);
    if (settings) write_file(dir / "BKTSav.dat", *settings);
    std::vector<std::string> args = {"--headless", "--record",    "run.rec",
                                     "--trace",    "trace.jsonl", "--screenshot",
                                     "end.png",    "--keys",      script};
    args.insert(args.end(), extra_args.begin(), extra_args.end());
    return collect(run_binary(args, dir));
}

// Replays a recording headless in a fresh folder whose settings file holds
// something else; the replay must neither read nor change it.
Played replay(const std::string& name, const std::string& recording,
              std::vector<std::string> extra_args = {}) {
    const fs::path dir = fresh_dir(name);
    write_file(dir / "replay.rec", recording);
    const std::string decoy = "77\r\n";
    write_file(dir / "BKTSav.dat", decoy);
    std::vector<std::string> args = {"--headless",  "--replay",     "replay.rec", "--trace",
                                     "trace.jsonl", "--screenshot", "end.png"};
    args.insert(args.end(), extra_args.begin(), extra_args.end());
    Played played = collect(run_binary(args, dir));
    EXPECT_EQ(read_file(dir / "BKTSav.dat"), decoy) << "the replay changed the settings file";
    return played;
}

// The replay's trace is the original's, line for line; only the settings
// write says that it went nowhere.
void expect_same_run(const Played& original, const Played& replayed) {
    EXPECT_EQ(replayed.run.exit_code, original.run.exit_code) << replayed.run.err;
    EXPECT_EQ(replayed.run.err.find("out of step"), std::string::npos) << replayed.run.err;
    ASSERT_EQ(replayed.trace.size(), original.trace.size());
    for (std::size_t i = 0; i < original.trace.size(); ++i) {
        std::string expected = original.trace[i];
        if (expected.find("\"op\":\"write\"") != std::string::npos)
            expected.insert(expected.size() - 1, ",\"stored\":false");
        ASSERT_EQ(replayed.trace[i], expected) << "trace line " << i + 1;
    }
    EXPECT_FALSE(original.screenshot.empty());
    EXPECT_TRUE(replayed.screenshot == original.screenshot) << "the final screens differ";
}

// Keys of the players of a match mode, and the battle commands.
std::vector<std::string> battle_keys(int match_mode) {
    std::vector<std::string> keys = {"\"1\"", "\"q\"", "\"w\""};
    const std::vector<std::string> arrows = {"up", "down", "left"};
    const std::vector<std::string> second = {"\"d\"", "\"c\"", "space"};
    const std::vector<std::string> third = {"\"p\"", "\"l\"", "\"k\""};
    keys.insert(keys.end(), arrows.begin(), arrows.end());
    if (match_mode >= 2) keys.insert(keys.end(), third.begin(), third.end());
    if (match_mode >= 3) keys.insert(keys.end(), second.begin(), second.end());
    for (const char* command : {"\"+\"", "\"-\"", "\"m\""}) keys.push_back(command);
    return keys;
}

// Into the battle of a match mode, then random keys at random moments (often
// several at once), with fire keys most of the time, for about `seconds`;
// then Esc.
std::string random_match_script(int match_mode, std::uint32_t seed, int seconds) {
    std::mt19937 random(seed);
    std::string script = "\"n\" enter wait 700ms enter wait 400ms ";
    for (int i = 1; i < match_mode; ++i) script += "down ";
    script += "right right enter wait 600ms enter ";  // three kills to win
    const std::vector<std::string> keys = battle_keys(match_mode);
    std::int64_t elapsed_ms = 0;
    while (elapsed_ms < seconds * 1000) {
        const std::int64_t step_ms = std::uniform_int_distribution<int>(1, 400)(random);
        elapsed_ms += step_ms;
        script += "wait " + std::to_string(step_ms) + "ms ";
        const int count = std::uniform_int_distribution<int>(1, 3)(random);
        for (int k = 0; k < count; ++k)
            script +=
                keys[std::uniform_int_distribution<std::size_t>(0, keys.size() - 1)(random)] + " ";
    }
    return script + "wait 1s esc";
}

class RecordAndReplay : public ::testing::TestWithParam<int> {};

TEST_P(RecordAndReplay, ARandomMatchReplaysEventForEventAndPixelForPixel) {
    const int match_mode = GetParam();
    const Played original =
        record("original", "12.5\r\n", random_match_script(match_mode, 1000 + match_mode, 25));
    ASSERT_TRUE(original.run.exit_code == 0 || original.run.exit_code == 3) << original.run.err;
    // The match really was played: keys reached the battle and fighters acted.
    std::size_t actions = 0;
    for (const std::string& line : original.trace) actions += event_of(line) == "action";
    EXPECT_GE(actions, 10u);
    EXPECT_NE(original.recording.find("\nseed "), std::string::npos);
    EXPECT_NE(original.recording.find("\nsettings \"12.5\\r\\n\"\n"), std::string::npos);

    expect_same_run(original, replay("replay", original.recording));
}

INSTANTIATE_TEST_SUITE_P(EachMatchMode, RecordAndReplay, ::testing::Values(1, 2, 3, 4),
                         [](const auto& info) { return "mode_" + std::to_string(info.param); });

TEST(RecordAndReplayFlow, AFirstRunThatMeasuresTheSpeed) {
    const Played original = record("original", "0\r\n", random_match_script(1, 77, 8));
    std::size_t calibrated = 0;
    for (const std::string& line : original.trace) calibrated += event_of(line) == "calibrated";
    ASSERT_EQ(calibrated, 1u);
    EXPECT_NE(original.recording.find("\nsettings \"0\\r\\n\"\n"), std::string::npos);
    EXPECT_NE(original.recording.find("\n# The pace read is 0: the speed is measured now.\n"),
              std::string::npos)
        << original.recording;
    EXPECT_NE(original.recording.find("\n# The speed was measured from "), std::string::npos)
        << original.recording;
    expect_same_run(original, replay("replay", original.recording));
}

TEST(RecordAndReplayFlow, AMissingSettingsFileIsReplayedAsMissing) {
    // The start-up error report, even though the replay's folder has a file.
    const Played original = record("original", std::nullopt, "\"y\" enter wait 2s enter");
    EXPECT_EQ(original.run.exit_code, 1) << original.run.err;
    EXPECT_NE(original.recording.find("\nsettings missing\n"), std::string::npos);
    expect_same_run(original, replay("replay", original.recording));
}

TEST(RecordAndReplayFlow, ARunStoppedByTheTimeLimitStopsAtTheSameMoment) {
    const Played original =
        record("original", "12.5\r\n", random_match_script(3, 5, 30), {"--max-time", "9.5"});
    EXPECT_EQ(original.run.exit_code, 3);
    EXPECT_NE(original.recording.find("ns stop time-limit\n"), std::string::npos);
    ASSERT_FALSE(original.trace.empty());
    // The limit is noticed at the first clock step that reaches it.
    EXPECT_GE(time_of(original.trace.back()), 9'500'000'000);
    EXPECT_LT(time_of(original.trace.back()), 9'501'000'000);
    expect_same_run(original, replay("replay", original.recording));
}

TEST(RecordAndReplayFlow, AReplayRecordedAgainGivesTheSameRecording) {
    const Played original = record("original", "12.5\r\n", random_match_script(2, 9, 6));
    const fs::path dir = fresh_dir("again");
    write_file(dir / "replay.rec", original.recording);
    const RunResult again =
        run_binary({"--headless", "--replay", "replay.rec", "--record", "again.rec"}, dir);
    EXPECT_EQ(again.exit_code, original.run.exit_code) << again.err;
    EXPECT_EQ(read_file(dir / "again.rec"), original.recording);
}

// ---- Cut and damaged recordings ------------------------------------------------

// The time of the first timed item of `recording` that is not in its first
// `kept` bytes' whole lines; no_time when every one is kept.
std::int64_t first_missing_item_ns(const std::string& recording, std::size_t kept) {
    const std::size_t whole = recording.rfind('\n', kept == 0 ? 0 : kept - 1);
    const std::size_t from = (whole == std::string::npos || kept == 0) ? 0 : whole + 1;
    for (const std::string& line : lines_of(recording.substr(from))) {
        if (line.rfind("at ", 0) != 0) continue;
        return std::stoll(line.substr(3, line.find("ns") - 3));
    }
    return no_time;
}

std::vector<std::string> before(const std::vector<std::string>& trace, std::int64_t time_ns) {
    std::vector<std::string> kept;
    for (const std::string& line : trace)
        if (event_of(line) != "end" && time_of(line) < time_ns) kept.push_back(line);
    return kept;
}

// The cut points are shared among a few tests that run side by side.
constexpr std::size_t cut_groups = 4;

class CutRecording : public ::testing::TestWithParam<std::size_t> {};

TEST_P(CutRecording, ReplaysUpToItsLastWholeLineOrIsRefused) {
    const Played original = record("original", "12.5\r\n", random_match_script(1, 31, 4));
    const std::string& recording = original.recording;
    const Played full = replay("full", recording);
    const std::size_t header_end = recording.find('\n') + 1;

    // Cuts in and around the header, inside and at the end of the settings and
    // seed lines, and at random bytes.
    std::vector<std::size_t> cuts = {
        0, 1, header_end - 1, header_end, header_end + 1, recording.size() - 1, recording.size()};
    for (const char* mark : {"\nsettings ", "\nseed ", "\nat "}) {
        const std::size_t at = recording.find(mark);
        for (std::size_t offset : {std::size_t(1), std::size_t(5), std::size_t(12)})
            cuts.push_back(std::min(recording.size(), at + offset));
    }
    std::mt19937 random(4242);
    for (int i = 0; i < 24; ++i)
        cuts.push_back(std::uniform_int_distribution<std::size_t>(0, recording.size())(random));

    for (std::size_t c = GetParam(); c < cuts.size(); c += cut_groups) {
        const std::size_t cut = cuts[c];
        SCOPED_TRACE("cut after byte " + std::to_string(cut));
        const std::int64_t missing_ns = first_missing_item_ns(recording, cut);
        std::vector<std::string> limit;
        if (missing_ns != no_time) {
            // Beyond the first missing key the runs part; no need to run on.
            const double seconds = double(missing_ns) / 1e9 + 1;
            limit = {"--max-time", std::to_string(seconds)};
        }
        const Played part = replay("cut", recording.substr(0, cut), limit);
        if (cut < header_end) {
            EXPECT_EQ(part.run.exit_code, 2);
            EXPECT_NE(part.run.err.find("recording line 1: not a recording"), std::string::npos)
                << part.run.err;
            continue;
        }
        ASSERT_TRUE(part.run.exit_code == 0 || part.run.exit_code == 3)
            << "exit code " << part.run.exit_code << ": " << part.run.err;
        const bool mid_line = recording[cut - 1] != '\n';
        EXPECT_EQ(part.run.err.find("was cut") != std::string::npos, mid_line) << part.run.err;
        // Until the first missing item the cut replay is the full one; it may
        // stop earlier (waiting for a key, or for the settings or seed it lacks).
        const std::vector<std::string> expected = before(full.trace, missing_ns);
        const std::vector<std::string> got = before(part.trace, missing_ns);
        ASSERT_LE(got.size(), expected.size());
        EXPECT_TRUE(std::equal(got.begin(), got.end(), expected.begin()));
        // Everything before the last whole line's key is there.
        const std::int64_t last_kept_ns = [&] {
            std::int64_t t = 0;
            for (const std::string& line : lines_of(recording.substr(0, cut)))
                if (line.rfind("at ", 0) == 0 && line.find("ns ") != std::string::npos)
                    t = std::stoll(line.substr(3, line.find("ns") - 3));
            return t;
        }();
        EXPECT_EQ(before(part.trace, last_kept_ns), before(full.trace, last_kept_ns));
    }
}

INSTANTIATE_TEST_SUITE_P(InGroups, CutRecording, ::testing::Range(std::size_t(0), cut_groups));

struct BadRecording {
    std::string name;
    std::string text;
    std::string message;
};

class DamagedRecording : public ::testing::TestWithParam<BadRecording> {};

TEST_P(DamagedRecording, ExitsWithTwoAndNamesTheLine) {
    const fs::path dir = fresh_dir("bad");
    write_file(dir / "bad.rec", GetParam().text);
    const RunResult run = run_binary({"--headless", "--replay", "bad.rec"}, dir);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << "a raw escape reached standard error";
    EXPECT_FALSE(fs::exists(dir / "BKTSav.dat"));
}

const std::string header = "# BOUNDARIUM KELVOR TIVASH recording, format 1\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedRecording,
    ::testing::Values(
        BadRecording{"an_input_script", "\"n\" enter wait 2s enter\n",
                     "bad.rec: recording line 1: not a recording"},
        BadRecording{"a_png", "\x89PNG\r\n\x1a\n", "bad.rec: recording line 1: not a recording"},
        BadRecording{"a_later_format", "# BOUNDARIUM KELVOR TIVASH recording, format 2\n",
                     "recording line 1: recording format 2 is not known here"},
        BadRecording{"a_garbled_item", header + "at 50ns \"n\"\nsettings \"1\"\nat 9ns entr\n",
                     "bad.rec: recording line 4: unknown token 'entr'"},
        BadRecording{"a_second_seed", header + "seed 1\n\nseed 2\n",
                     "recording line 4: a second 'seed'"},
        BadRecording{"a_bad_escape", header + "settings \"12\\q\"\n",
                     "recording line 2: bad escape '\\q'"},
        // Items after the stop would never be played; a far-off one would keep
        // a headless replay busy for ever.
        BadRecording{"a_key_after_the_stop",
                     header + "settings \"1\"\nseed 1\nat 5ns stop signal\n"
                              "at 4611686018000000000ns enter\n",
                     "bad.rec: recording line 5: an item after the recording's stop (line 4): "
                     "it would never be played"},
        BadRecording{"a_key_at_the_stop_time_below_it",
                     header + "seed 1\nat 5ns stop time-limit\n\"n\"\n",
                     "recording line 4: an item after the recording's stop (line 3)"},
        BadRecording{"a_second_stop", header + "at 5ns stop signal\nat 9ns stop window-closed\n",
                     "recording line 3: an item after the recording's stop (line 2)"},
        BadRecording{"control_bytes_in_a_token", header + "at 5ns \x1b]0;title\x07\x1b[2J\n",
                     "recording line 2: unknown token '\\u001b]0;title\\u0007\\u001b[2J'"}),
    [](const auto& info) { return info.param.name; });

TEST(ReplayOptions, BadCombinationsAndMissingFiles) {
    const fs::path dir = fresh_dir("options");
    write_file(dir / "ok.rec", header);
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--headless", "--replay", "none.rec"}, "cannot read the recording 'none.rec'"},
        {{"--headless", "--replay", "."}, "the recording '.' is not a regular file or a pipe"},
        {{"--headless", "--replay", "ok.rec", "--keys", "enter"}, "no --script or --keys"},
        {{"--headless", "--replay", "ok.rec", "--seed", "3"}, "no --seed"},
        {{"--headless", "--replay-speed", "2"}, "--replay-speed needs --replay"},
        {{"--replay", "ok.rec", "--replay-speed", "9"}, "a number from 0.25 to 8, not '9'"},
        {{"--replay", "ok.rec", "--replay-speed", "0.2"}, "a number from 0.25 to 8, not '0.2'"},
        {{"--headless", "--record", "no/such/folder.rec"}, "cannot write the recording file"},
        {{"--headless", "--keys", "enter\nseed 5"},
         "script line 2: 'seed' and 'settings' belong in a recording"},
    };
    for (const auto& c : cases) {
        const RunResult run = run_binary(c.args, dir);
        EXPECT_EQ(run.exit_code, 2) << c.args.back();
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

}  // namespace
}  // namespace bkt::e2e
