// Outputs against each other and against the user's rights, end to end: two
// outputs that are one file are refused before the run, a file the user may
// not write is never replaced, and a recording on a full disk is named and
// ends the run with 4. Each case: exit code, message, and the files afterwards.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "harness.h"
#include "run_case.h"

namespace bkt::e2e {
namespace {

namespace fs = std::filesystem;

const std::string settings_text = "12.5\r\n";
// Sound off, through the title, menu and battle start, and Esc: the pace is saved.
const std::string game_to_esc = "\"n\" enter enter enter enter wait 300ms esc";

// The cases' arguments come after --headless.
using Case = RunCase;

// A folder with the settings file, an old picture, a link to it and a folder.
fs::path prepared_dir(const std::string& name) {
    const fs::path dir = fresh_dir(name);
    put_file(dir / "BKTSav.dat", settings_text);
    put_file(dir / "old.png", "old");
    fs::create_symlink("old.png", dir / "link.png");
    fs::create_directory(dir / "sub");
    return dir;
}

// ---- Two outputs, one file ---------------------------------------------------

class OutputsThatAreOneFile : public ::testing::TestWithParam<Case> {};

TEST_P(OutputsThatAreOneFile, AreRefusedBeforeTheRunWithTwo) {
    const Case& c = GetParam();
    const fs::path dir = prepared_dir(c.name);
    std::vector<std::string> args = {"--headless"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult run = run_binary(args, dir);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // Nothing was written: the old picture stays, no output appeared.
    EXPECT_EQ(file_bytes(dir / "old.png"), "old");
    EXPECT_EQ(file_bytes(dir / "BKTSav.dat"), settings_text);
    for (const char* name : {"same.out", "s.png", "t.jsonl", "a.png", "r.rec"})
        EXPECT_FALSE(fs::exists(dir / name)) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, OutputsThatAreOneFile,
    ::testing::Values(Case{"record_and_trace",
                           {"--record", "same.out", "--trace", "same.out", "--keys", game_to_esc},
                           2,
                           "--trace 'same.out' and --record 'same.out' are one file"},
                      Case{"record_and_screenshot",
                           {"--record", "s.png", "--screenshot", "s.png", "--keys", game_to_esc},
                           2,
                           "--screenshot 's.png' and --record 's.png' are one file"},
                      Case{"trace_and_wav_by_another_path",
                           {"--trace", "t.jsonl", "--wav", "sub/../t.jsonl", "--keys", game_to_esc},
                           2,
                           "--trace 't.jsonl' and --wav 'sub/../t.jsonl' are one file"},
                      Case{"screenshot_through_a_link",
                           {"--screenshot", "link.png", "--wav", "old.png", "--keys", game_to_esc},
                           2,
                           "--screenshot 'link.png' and --wav 'old.png' are one file"},
                      Case{"screenshot_and_a_script_shot",
                           {"--screenshot", "a.png", "--keys",
                            "\"n\" wait 1s shot ./a.png " + game_to_esc},
                           2,
                           "--screenshot 'a.png' and script 'shot' './a.png' are one file"},
                      Case{"a_script_shot_and_text",
                           {"--keys", "\"n\" wait 1s shot a.png text a.png " + game_to_esc},
                           2,
                           "script 'shot' 'a.png' and script 'text' 'a.png' are one file"},
                      Case{"record_and_a_script_text",
                           {"--record", "r.rec", "--keys", "\"n\" wait 1s text sub/../r.rec"},
                           2,
                           "--record 'r.rec' and script 'text' 'sub/../r.rec' are one file"}),
    run_case_name);

TEST(OutputsThatAreOneFile, ADeviceTakesSeveralAndAScriptMayRewriteItsOwnFile) {
    const fs::path dir = prepared_dir("device");
    const RunResult run = run_binary(
        {"--headless", "--trace", "/dev/null", "--screenshot", "/dev/null", "--record", "/dev/null",
         "--keys", "\"n\" wait 1s shot a.png enter wait 1s shot a.png " + game_to_esc},
        dir);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(file_bytes(dir / "a.png").substr(1, 3), "PNG");
}

// ---- Files the user may not write ----------------------------------------------

class UnwritableOutput : public ::testing::TestWithParam<Case> {};

// The file is read-only to the user: refused at once with 4, never replaced.
TEST_P(UnwritableOutput, IsNotReplacedAndEndsWithFour) {
    if (!file_modes_can_be_kept()) GTEST_SKIP() << "root cannot give up writing past file modes";
    const Case& c = GetParam();
    const fs::path dir = prepared_dir(c.name);
    put_file(dir / "p.out", "read-only");
    fs::permissions(dir / "p.out", fs::perms(0444));
    Launch launch;
    launch.keep_file_modes = true;
    launch.stdin_path = "/dev/null";
    std::vector<std::string> args = {"--headless"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult run = run_binary(args, dir, launch);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(file_bytes(dir / "p.out"), "read-only");
    struct stat after {};
    ASSERT_EQ(::stat((dir / "p.out").c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, 0444u);
    EXPECT_EQ(file_bytes(dir / "BKTSav.dat"), settings_text);
    for (const fs::directory_entry& entry : fs::directory_iterator(dir))
        EXPECT_EQ(entry.path().filename().string().find(".partial-"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    EachOutput, UnwritableOutput,
    ::testing::Values(
        Case{"screenshot",
             {"--screenshot", "p.out", "--keys", game_to_esc},
             4,
             "--screenshot: cannot write p.out: Permission denied (this user may not write the "
             "file)"},
        Case{"wav", {"--wav", "p.out", "--keys", game_to_esc}, 4, "--wav: cannot write p.out"},
        Case{
            "trace", {"--trace", "p.out", "--keys", game_to_esc}, 4, "--trace: cannot write p.out"},
        Case{"record",
             {"--record", "p.out", "--keys", game_to_esc},
             4,
             "--record: cannot write p.out"},
        Case{"script_shot",
             {"--keys", "\"n\" wait 1s shot p.out " + game_to_esc},
             4,
             "script 'shot': cannot write p.out: Permission denied"},
        Case{"script_text",
             {"--keys", "\"n\" wait 1s text p.out " + game_to_esc},
             4,
             "script 'text': cannot write p.out: Permission denied"}),
    run_case_name);

// ---- A recording on a full disk -------------------------------------------------

// Into the menu, then many keys: a recording of about 4,000 lines, some 100 KB.
std::string many_keys_script() {
    std::string script = "\"n\" enter wait 1s enter wait 1s ";
    for (int i = 0; i < 4000; ++i) script += i % 2 == 0 ? "wait 5ms up " : "wait 5ms down ";
    return script;
}

TEST(RecordingOnAFullDisk, AFullDeviceIsNamedAndEndsWithFour) {
    const fs::path dir = prepared_dir("dev_full");
    const RunResult run =
        run_binary({"--headless", "--record", "/dev/full", "--keys", game_to_esc}, dir);
    EXPECT_EQ(run.exit_code, 4) << run.err;
    EXPECT_NE(run.err.find("cannot write the recording file '/dev/full': No space left on "
                           "device; the recording ends after line 0"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(file_bytes(dir / "BKTSav.dat"), settings_text);  // the run went its way
}

// Whether this process can mount a file system of its own (root, mount namespaces).
bool can_mount_a_tmpfs() {
    const pid_t pid = fork();
    if (pid == 0) {
        execlp("unshare", "unshare", "--mount", "--propagation", "private", "sh", "-c",
               "mount -t tmpfs -o size=64k tmpfs /mnt", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(RecordingOnAFullDisk, ASixtyFourKibibyteFileSystemCutsItAtAWholeLineAndSaysSo) {
    if (!native_build_under_test()) GTEST_SKIP() << "the tmpfs run is the native build's";
    if (!can_mount_a_tmpfs())
        GTEST_SKIP() << "this machine lets the test mount no tmpfs (needs root and unshare)";
    const fs::path dir = prepared_dir("tmpfs");
    fs::create_directory(dir / "small");
    // The game runs in a mount namespace of its own with a 64 KiB tmpfs on
    // small/; the recording is copied out before the namespace ends.
    const std::vector<std::string> launcher = {
        "unshare",
        "--mount",
        "--propagation",
        "private",
        "sh",
        "-c",
        "mount -t tmpfs -o size=64k tmpfs small || exit 125; \"$@\"; code=$?; "
        "cp small/run.rec cut.rec; exit $code",
        "sh"};
    const RunResult run =
        run_binary({"--headless", "--record", "small/run.rec", "--keys", many_keys_script()}, dir,
                   "", launcher);
    EXPECT_EQ(run.exit_code, 4) << run.err;
    const std::string marker =
        "cannot write the recording file 'small/run.rec': No space left on "
        "device; the recording ends after line ";
    const std::size_t at = run.err.find(marker);
    ASSERT_NE(at, std::string::npos) << run.err;
    const int said_lines = std::stoi(run.err.substr(at + marker.size()));
    const std::string cut = file_bytes(dir / "cut.rec");
    EXPECT_GT(cut.size(), 60000u);
    EXPECT_LE(cut.size(), 65536u);
    const std::size_t whole = cut.rfind('\n') + 1;
    EXPECT_EQ(std::count(cut.begin(), cut.begin() + long(whole), '\n'), said_lines);
    // What is there replays, up to its last whole line.
    const RunResult replay = run_binary({"--headless", "--replay", "cut.rec"}, dir);
    EXPECT_TRUE(replay.exit_code == 0 || replay.exit_code == 3) << replay.err;
}

}  // namespace
}  // namespace bkt::e2e
