// A shared recording writes only where the player allows: its shot and text
// items are left out of a replay unless --allow-captures is given, and then
// only as new files in the current folder by plain names. Each case: exit
// code, message, and the files afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "harness.h"

namespace bkt::e2e {
namespace {

namespace fs = std::filesystem;

// A recording of the title waiting for Enter, made once per test: the sound
// question answered, then the keys run out.
std::string title_recording() {
    const fs::path dir = fresh_dir("record");
    put_file(dir / "BKTSav.dat", "12.5\r\n");
    const RunResult run = run_binary(
        {"--headless", "--seed", "7", "--record", "run.rec", "--keys", "\"n\" enter wait 1s"}, dir);
    EXPECT_EQ(run.exit_code, 3) << run.err;
    return file_bytes(dir / "run.rec");
}

// The recording with `items` (lines) put in before its stop line, its last,
// at the stop's time, when the title is drawn and waits.
std::string with_items(const std::string& recording, const std::string& items) {
    const std::size_t last_line = recording.rfind('\n', recording.size() - 2) + 1;
    const std::string stop_time =
        recording.substr(last_line, recording.find("ns ", last_line) + 3 - last_line);
    std::string timed;
    std::istringstream lines(items);
    for (std::string line; std::getline(lines, line);) timed += stop_time + line + "\n";
    return recording.substr(0, last_line) + timed + recording.substr(last_line);
}

// Two captures, as a player would add them.
const std::string two_captures = "shot title.png\ntext title.txt\n";

TEST(ReplayCaptures, AreLeftOutWithoutTheOptionAndSaidOnce) {
    const fs::path dir = fresh_dir("left_out");
    put_file(dir / "replay.rec",
             with_items(title_recording(), two_captures + "text ../outside.txt\n"));
    const RunResult run = run_binary({"--headless", "--replay", "replay.rec"}, dir);
    EXPECT_EQ(run.exit_code, 3) << run.err;
    EXPECT_NE(run.err.find("replay.rec: 3 capture items (shot, text) were left out: a replay "
                           "writes them only with --allow-captures"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("left out", run.err.find("left out") + 1), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "title.png"));
    EXPECT_FALSE(fs::exists(dir / "title.txt"));
    EXPECT_FALSE(fs::exists(dir.parent_path() / "outside.txt"));
}

TEST(ReplayCaptures, WithTheOptionWriteNewFilesAndTheTraceStaysTheSame) {
    const std::string recording = title_recording();
    const fs::path plain = fresh_dir("plain");
    put_file(plain / "replay.rec", recording);
    const RunResult without =
        run_binary({"--headless", "--replay", "replay.rec", "--trace", "trace.jsonl"}, plain);

    const fs::path dir = fresh_dir("allowed");
    // The same name twice: the later capture rewrites the file the replay made.
    put_file(dir / "replay.rec", with_items(recording, two_captures + "text title.txt\n"));
    const RunResult run = run_binary(
        {"--headless", "--replay", "replay.rec", "--allow-captures", "--trace", "trace.jsonl"},
        dir);
    EXPECT_EQ(run.exit_code, 3) << run.err;
    EXPECT_EQ(run.err.find("left out"), std::string::npos) << run.err;
    EXPECT_EQ(file_bytes(dir / "title.png").substr(1, 3), "PNG");
    EXPECT_NE(file_bytes(dir / "title.txt").find("BOUNDARIUM"), std::string::npos);
    EXPECT_EQ(file_bytes(dir / "trace.jsonl"), file_bytes(plain / "trace.jsonl"));
    EXPECT_EQ(without.exit_code, run.exit_code);
}

struct RefusedCapture {
    const char* name;
    std::string item;     // a capture line put in before the stop
    std::string message;  // a part of standard error
};

void PrintTo(const RefusedCapture& c, std::ostream* out) {
    *out << c.name;
}

class RefusedReplayCapture : public ::testing::TestWithParam<RefusedCapture> {};

// Refused before the replay: nothing is written, the file that was there stays.
TEST_P(RefusedReplayCapture, ExitsWithTwoNamingTheLineAndWritesNothing) {
    const RefusedCapture& c = GetParam();
    const fs::path dir = fresh_dir(c.name);
    fs::create_directory(dir / "sub");
    put_file(dir / "kept.txt", "kept");
    put_file(dir / "BKTSav.dat", "12.5\r\n");
    fs::create_symlink("sub/target.txt", dir / "link.txt");
    const std::string recording = with_items(title_recording(), c.item + "\n");
    put_file(dir / "replay.rec", recording);
    const RunResult run = run_binary(
        {"--headless", "--replay", "replay.rec", "--allow-captures", "--trace", "trace.jsonl"},
        dir);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << "a raw escape reached standard error";
    EXPECT_FALSE(fs::exists(dir / "trace.jsonl"));
    EXPECT_FALSE(fs::exists(dir / "sub" / "target.txt"));
    EXPECT_FALSE(fs::exists(dir.parent_path() / "outside.txt"));
    EXPECT_EQ(file_bytes(dir / "kept.txt"), "kept");
    EXPECT_EQ(file_bytes(dir / "BKTSav.dat"), "12.5\r\n");
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir / "sub")) ++entries;
    EXPECT_EQ(entries, 0);
}

// The recording's lines: 1 header, 2 and 3 comments, then "n", enter, the
// settings, a comment, the seed: the added item is line 9.
INSTANTIATE_TEST_SUITE_P(
    Names, RefusedReplayCapture,
    ::testing::Values(
        RefusedCapture{"parent_folder", "text ../outside.txt",
                       "replay.rec: recording line 9: 'text ../outside.txt': it names another "
                       "folder; a replay writes only new files in the current folder"},
        RefusedCapture{"sub_folder", "shot sub/x.png",
                       "recording line 9: 'shot sub/x.png': it names another folder"},
        RefusedCapture{"absolute", "text /tmp/x.txt", "'text /tmp/x.txt': it names another folder"},
        RefusedCapture{"hidden", "text .bashrc", "'text .bashrc': it starts with '.'"},
        RefusedCapture{"dot_dot", "text ..", "'text ..': it starts with '.'"},
        RefusedCapture{"option_like", "shot -rf.png", "'shot -rf.png': it starts with '-'"},
        RefusedCapture{"control_bytes", "text \"a\\x1b[2J.txt\"",
                       "'text a\\u001b[2J.txt': it holds control bytes or invalid UTF-8"},
        RefusedCapture{"too_long", "text " + std::string(256, 'a'), "it is longer than 255 bytes"},
        RefusedCapture{"existing_file", "text kept.txt",
                       "recording line 9: 'text kept.txt': the file exists already; a replay "
                       "writes only new files"},
        RefusedCapture{"a_link", "text link.txt", "'text link.txt': the file exists already"},
        RefusedCapture{"the_settings_file", "text BKTSav.dat",
                       "'text BKTSav.dat': the file exists already"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReplayCaptures, TheOptionNeedsAReplay) {
    const fs::path dir = fresh_dir("needs_replay");
    const RunResult run = run_binary({"--headless", "--allow-captures", "--keys", "enter"}, dir);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_NE(run.err.find("--allow-captures needs --replay"), std::string::npos) << run.err;
}

TEST(ReplayCaptures, AScriptWritesItsCapturesAsBefore) {
    const fs::path dir = fresh_dir("script");
    put_file(dir / "BKTSav.dat", "12.5\r\n");
    put_file(dir / "title.txt", "old");
    fs::create_directory(dir / "sub");
    const RunResult run = run_binary(
        {"--headless", "--keys", "\"n\" enter wait 1s text title.txt shot sub/title.png"}, dir);
    EXPECT_EQ(run.exit_code, 3) << run.err;
    EXPECT_NE(file_bytes(dir / "title.txt").find("BOUNDARIUM"), std::string::npos);
    EXPECT_EQ(file_bytes(dir / "sub" / "title.png").substr(1, 3), "PNG");
}

}  // namespace
}  // namespace bkt::e2e
