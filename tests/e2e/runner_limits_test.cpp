// The runner against unlucky input and outputs, end to end: script sources that
// are no file or pipe, scripts too large, times the clock cannot hold, and files
// that cannot be written or must not be. Each case: exit code, message, and the
// settings file afterwards.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "harness.h"

namespace bkt::e2e {
namespace {

namespace fs = std::filesystem;

// Each check builds a folder, runs the program once or twice in it and then looks at the exit
// code, standard error and the files left behind. Two parameterized suites share the Case row: one
// for runs refused with 2 before the game starts, one for runs that finish but end with 4 because
// an output failed. Single tests cover what a row cannot express, such as pipes, standard input,
// file modes and the last trace event. The order matters throughout: the relative paths in the
// arguments resolve inside the prepared folder, so it must be filled before the run.
const std::string settings_text = "163.8\r\n";
// Sound off, through the title, menu and battle start, and Esc: the pace is saved.
const std::string game_to_esc = "\"n\" enter enter enter enter wait 300ms esc";

struct Case {
    // Serves twice, as the GoogleTest parameter name and as the folder name. It must therefore
    // hold letters, digits and underscores alone, and be unique within its instantiation.
    const char* name;
    std::vector<std::string> args;
    int exit_code;
    // Searched for with find(), so a row may stop before text that varies. An empty string would
    // match whatever was printed.
    const char* message;  // a part of standard error
};

// GoogleTest finds this overload through the namespace of Case. Without it a failing row would be
// printed as the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

// Passed to the instantiations as the name generator, so a row is listed as .../script_folder
// instead of .../0 and can be picked with --gtest_filter.
std::string case_name(const ::testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

// A folder with the settings file and what the cases refer to: a folder, a link
// to the settings file, a script file.
fs::path prepared_dir(const std::string& name) {
    const fs::path dir = fresh_dir(name);
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before a program can read it. Binary mode keeps the \r\n as it stands.
    std::ofstream(dir / "BKTSav.dat", std::ios::binary) << settings_text;
    fs::create_directory(dir / "folder");
    // The link target is relative, and so resolves from the folder the link lies in, wherever that
    // folder is.
    fs::create_symlink("BKTSav.dat", dir / "settings-link");
    std::ofstream(dir / "play.txt", std::ios::binary) << game_to_esc;
    return dir;
}

// The WebAssembly build under node reads through node's file layer, which has
// no file type for standard input and reads no pipes; those cases are the
// native build's.
bool native_runner() {
    // Unset and empty both count as native: BKT_RUNNER="" gives true, and a value of one character
    // or more gives false.
    const char* runner = std::getenv("BKT_RUNNER");
    return runner == nullptr || *runner == '\0';
}

// Sets the input path and leaves the other fields at their defaults; a caller may change them
// afterwards, as the read-only folder test does.
Launch stdin_from(const fs::path& path) {
    Launch launch;
    launch.stdin_path = path;
    return launch;
}

// No temporary file of a failed write is left beside the outputs.
void expect_no_partial_files(const fs::path& dir) {
    // The walk goes into subfolders too, since an output may be written to one, but it does not
    // follow links to folders.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir))
        EXPECT_EQ(entry.path().filename().string().find(".partial-"), std::string::npos)
            << entry.path();
}

// Holds no state of its own: the three tables below feed it, and a row reaches the test body
// through GetParam().
class RefusedBeforeTheRun : public ::testing::TestWithParam<Case> {};

TEST_P(RefusedBeforeTheRun, ExitsWithTheCodeNamesTheCauseAndKeepsTheSettings) {
    const Case& c = GetParam();
    // The name is turned into a std::string so that == compares text and not two pointers. One row
    // is skipped this way; the others run against the node build as well.
    if (!native_runner() && std::string(c.name) == "trace_is_the_script_on_standard_input")
        GTEST_SKIP() << "standard input has no file identity in the node build";
    const fs::path dir = prepared_dir(c.name);
    const RunResult run = run_binary(c.args, dir);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // file() gives an optional, so a settings file that has vanished fails here just like one that
    // was changed.
    EXPECT_EQ(run.file("BKTSav.dat"), settings_text);
    EXPECT_FALSE(fs::exists(dir / "trace.jsonl"));  // refused before anything ran
    expect_no_partial_files(dir);
}

// Takes the list by value and puts the option at the front of its own copy: {"--script", "folder"}
// becomes {"--headless", "--script", "folder"}.
std::vector<std::string> headless(std::vector<std::string> more) {
    more.insert(more.begin(), "--headless");
    return more;
}

// A folder and a device exist and can be opened, so the message must come from the kind of file
// and not from a failed open. /dev/zero never reaches an end, and its row expects the refusal by
// kind, not by size.
INSTANTIATE_TEST_SUITE_P(
    ScriptSources, RefusedBeforeTheRun,
    ::testing::Values(Case{"script_folder", headless({"--script", "folder"}), 2,
                           "the script file 'folder' is not a regular file or a pipe"},
                      Case{"script_device", headless({"--script", "/dev/zero"}), 2,
                           "the script file '/dev/zero' is not a regular file or a pipe"},
                      Case{"script_missing", headless({"--script", "nothing.txt"}), 2,
                           "cannot read the script file 'nothing.txt': No such file"}),
    case_name);

INSTANTIATE_TEST_SUITE_P(
    ClockRange, RefusedBeforeTheRun,
    ::testing::Values(
        Case{"max_time_1e10", headless({"--max-time", "1e10", "--keys", game_to_esc}), 2,
             "--max-time 1e10 is beyond the longest run the clock can hold (4611686018 s)"},
        Case{"max_time_just_beyond", headless({"--max-time", "4611686019", "--keys", game_to_esc}),
             2, "--max-time 4611686019 is beyond"},
        Case{"at_beyond_the_clock", headless({"--keys", "\"n\" at 9223372037s enter"}), 2,
             "script line 1: time too large '9223372037s': the clock holds at most 9223372036 s"},
        Case{"wait_adds_up_beyond",
             headless({"--keys", "\"n\"\nwait 9000000000s\nwait 300000000s enter"}), 2,
             "script line 3: time too large '300000000s'"},
        Case{"twenty_digit_ms", headless({"--keys", "at 99999999999999999999ms"}), 2,
             "script line 1: time too large '99999999999999999999ms'"},
        Case{"ticks_beyond", headless({"--keys", "enter\n\nwait 200000000000t"}), 2,
             "script line 3: time too large '200000000000t'"}),
    case_name);

// The settings file is reached here as BKTSav.dat, ./BKTSav.dat, folder/../BKTSav.dat and through
// settings-link, so comparing the arguments as text would miss most of these rows. The expected
// messages quote the path as the user typed it, not the resolved one. Paths inside a script are
// held to the same rules as options, and a script on standard input is still recognized as a file
// when an output names it.
INSTANTIATE_TEST_SUITE_P(
    Outputs, RefusedBeforeTheRun,
    ::testing::Values(
        Case{"screenshot_missing_folder",
             headless({"--screenshot", "missing/end.png", "--keys", game_to_esc}), 2,
             "--screenshot: cannot write missing/end.png: there is no folder missing"},
        Case{"wav_missing_folder", headless({"--wav", "missing/sound.wav", "--keys", game_to_esc}),
             2, "--wav: cannot write missing/sound.wav: there is no folder missing"},
        Case{"trace_missing_folder",
             headless({"--trace", "missing/trace.jsonl", "--keys", game_to_esc}), 2,
             "--trace: cannot write missing/trace.jsonl: there is no folder missing"},
        Case{"script_shot_missing_folder",
             headless({"--keys", "\"n\" wait 1s shot missing/title.png " + game_to_esc}), 2,
             "script 'shot': cannot write missing/title.png: there is no folder missing"},
        Case{"screenshot_is_a_folder", headless({"--screenshot", "folder", "--keys", game_to_esc}),
             2, "--screenshot: cannot write folder: it is a folder"},
        Case{"screenshot_is_the_settings_file",
             headless({"--screenshot", "BKTSav.dat", "--keys", game_to_esc}), 2,
             "--screenshot 'BKTSav.dat' is the settings file"},
        Case{"trace_is_the_settings_file",
             headless({"--trace", "./BKTSav.dat", "--keys", game_to_esc}), 2,
             "--trace './BKTSav.dat' is the settings file"},
        Case{"wav_is_the_settings_file_by_a_link",
             headless({"--wav", "settings-link", "--keys", game_to_esc}), 2,
             "--wav 'settings-link' is the settings file"},
        Case{"script_text_is_the_settings_file",
             headless({"--keys", "\"n\" text folder/../BKTSav.dat"}), 2,
             "script 'text' 'folder/../BKTSav.dat' is the settings file"},
        Case{"record_is_the_settings_file",
             headless({"--record", "BKTSav.dat", "--keys", game_to_esc}), 2,
             "--record 'BKTSav.dat' is the settings file"},
        Case{"screenshot_is_the_script",
             headless({"--script", "play.txt", "--screenshot", "play.txt"}), 2,
             "--screenshot 'play.txt' is the script file"},
        Case{"trace_is_the_script_on_standard_input",
             headless({"--script", "-", "--trace", ".stdin"}), 2,
             "--trace '.stdin' is the script file"}),
    case_name);

// This starts from fresh_dir, not prepared_dir, so neither BKTSav.dat nor folder is put there.
// With no file to identify, the match has to come from the path alone, with folder/.. folded away.
TEST(RunnerLimits, TheSettingsFileIsComparedByPathBeforeItExists) {
    const fs::path dir = fresh_dir("no_settings");
    const RunResult run =
        run_binary(headless({"--screenshot", "./folder/../BKTSav.dat", "--keys", "enter"}), dir);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_NE(run.err.find("is the settings file"), std::string::npos) << run.err;
    // The refusal itself must not create the file either.
    EXPECT_FALSE(fs::exists(dir / "BKTSav.dat"));
}

TEST(RunnerLimits, AFolderAsStandardInputIsRefused) {
    if (!native_runner()) GTEST_SKIP() << "node reads no pipes and types no standard input";
    const fs::path dir = prepared_dir("stdin_folder");
    // On Linux a folder can be opened for reading and fails only at the first read, with EISDIR.
    // The expected message names the kind of input instead of such a read error.
    const RunResult run = run_binary(headless({"--script", "-"}), dir, stdin_from(dir / "folder"));
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_NE(run.err.find("standard input is not a regular file or a pipe"), std::string::npos)
        << run.err;
    EXPECT_EQ(run.file("BKTSav.dat"), settings_text);
}

TEST(RunnerLimits, AScriptLargerThanSixteenMebibytesIsRefusedFromAFileAndFromStandardInput) {
    const fs::path dir = prepared_dir("large_script");
    {
        // The inner block ends the stream's life, so the whole file is flushed and closed before
        // the first run opens it.
        std::ofstream big(dir / "big.txt", std::ios::binary);
        // 1023 blanks and the newline make 1024 bytes a line; 16 * 1024 lines give exactly
        // 16,777,216 bytes, which is 16 MiB. The five letters of "enter" then take the file just
        // past the limit.
        const std::string line(1023, ' ');
        for (int i = 0; i < 16 * 1024; ++i) big << line << '\n';
        big << "enter";  // one item beyond 16 MiB of blanks
    }
    const RunResult from_file = run_binary(headless({"--script", "big.txt"}), dir);
    EXPECT_EQ(from_file.exit_code, 2);
    EXPECT_NE(from_file.err.find("the script file 'big.txt' is larger than 16 MiB"),
              std::string::npos)
        << from_file.err;
    // The same bytes again, now without a file name to report. There is no skip for the node build
    // here, because the input is a regular file and not a pipe.
    const RunResult from_stdin =
        run_binary(headless({"--script", "-"}), dir, stdin_from(dir / "big.txt"));
    EXPECT_EQ(from_stdin.exit_code, 2);
    EXPECT_NE(from_stdin.err.find("standard input is larger than 16 MiB"), std::string::npos)
        << from_stdin.err;
    EXPECT_EQ(from_stdin.file("BKTSav.dat"), settings_text);
}

// A writer on the other end of a named pipe: writes `text` `times` times (or
// until the reader goes), then closes its end.
class PipeWriter {
  public:
    // The parent returns at once and the child does the writing. The child leaves through _exit,
    // so it neither flushes output buffers copied from the test process nor runs its exit
    // handlers.
    PipeWriter(const fs::path& fifo, const std::string& text, long times) {
        // mkfifo also fails when the path already exists; pid_ then stays -1 and started() reports
        // it.
        if (::mkfifo(fifo.c_str(), 0600) != 0) return;
        pid_ = ::fork();
        // Taken by the parent, and also when fork fails with -1. What follows runs in the child
        // alone.
        if (pid_ != 0) return;
        ::signal(SIGPIPE, SIG_DFL);
        // Opening a pipe for writing blocks until someone opens it for reading. That wait happens
        // in the child, so the test can go on to start the reader. Once the reader is gone, the
        // default SIGPIPE ends the child in the middle of its loop.
        const int fd = ::open(fifo.c_str(), O_WRONLY);
        for (long i = 0; i < times && fd >= 0; ++i)
            if (::write(fd, text.data(), text.size()) < 0) break;
        ::_exit(0);
    }
    // The run is over: a writer still waiting for a reader has nothing to wait for.
    ~PipeWriter() {
        // The guard matters: kill(-1, ...) would signal every process this user may signal, and
        // kill(0, ...) the test's own process group. A child that has already finished keeps its
        // pid until waitpid collects it, so the kill cannot hit a stranger.
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    // A copy would kill and wait for the same pid a second time, when the number may already
    // belong to another process.
    PipeWriter(const PipeWriter&) = delete;
    PipeWriter& operator=(const PipeWriter&) = delete;
    // False after a failed mkfifo as well as after a failed fork, since both leave -1.
    bool started() const { return pid_ > 0; }

  private:
    pid_t pid_ = -1;
};

TEST(RunnerLimits, AScriptFromANamedPipeIsRead) {
    if (!native_runner()) GTEST_SKIP() << "node reads no pipes and types no standard input";
    const fs::path dir = prepared_dir("pipe");
    // Must stay in scope until the run is over, because its destructor kills the writing child.
    const PipeWriter writer(dir / "pipe", "\"n\" enter wait 1s text title.txt", 1);
    // Fatal on purpose: with a pipe but no writer, the program could wait forever for the other
    // end.
    ASSERT_TRUE(writer.started());
    const RunResult run = run_binary(headless({"--script", "pipe"}), dir);
    // The script ends at the title screen, which still wants a key, so the run stops with 3 and
    // not 0.
    EXPECT_EQ(run.exit_code, 3) << run.err;
    EXPECT_NE(run.file("title.txt").value_or("").find("BOUNDARIUM"), std::string::npos);
}

// The writer offers 65,536 bytes a million times, about 61 GiB. 256 of these blocks make exactly
// 16 MiB, so the limit is passed with the next one, and the writer ends when the program closes
// the pipe.
TEST(RunnerLimits, APipeThatNeverEndsIsRefusedAfterSixteenMebibytes) {
    if (!native_runner()) GTEST_SKIP() << "node reads no pipes and types no standard input";
    const fs::path dir = prepared_dir("endless_pipe");
    // Far more than the limit: without one the game would read for minutes.
    const PipeWriter writer(dir / "pipe", std::string(64 * 1024, ' '), 1'000'000);
    ASSERT_TRUE(writer.started());
    const RunResult run = run_binary(headless({"--script", "pipe"}), dir);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_NE(run.err.find("the script file 'pipe' is larger than 16 MiB"), std::string::npos)
        << run.err;
    EXPECT_EQ(run.file("BKTSav.dat"), settings_text);
}

TEST(RunnerLimits, TheLatestScriptTimePlusTheDefaultMinuteIsHeldAtTheLongestRun) {
    // The clock holds 9223372036 s; 60 s more overflow a plain sum. The limit is
    // held at the longest run (4611686018 s), which the headless run reaches and
    // stops at: the clock keeps room for the last steps before the stop.
    RunSpec request;
    request.settings = settings_text;
    // The largest time a script may name; one second more is the at_beyond_the_clock row, which is
    // refused with 2.
    request.script = "\"n\" enter at 9223372036s enter";
    const RunResult run = run_headless(request);
    EXPECT_EQ(run.exit_code, 3) << run.err;
    // Stops the test here, since back() on an empty trace is undefined.
    ASSERT_FALSE(run.trace.empty());
    EXPECT_EQ(run.trace.back().value("event", ""), "end");
    // A missing "t" reads as 0.0 and so fails this lower bound. The upper bound leaves half a
    // second for the steps up to the stop.
    EXPECT_GE(run.trace.back().value("t", 0.0), 4611686018.0);
    EXPECT_LE(run.trace.back().value("t", 0.0), 4611686018.5);
    EXPECT_EQ(run.file("BKTSav.dat"), settings_text);
}

// The accepted side of the boundary whose refused side is the row max_time_just_beyond,
// 4611686019. Esc ends the game long before the limit, hence exit code 0.
TEST(RunnerLimits, AMaxTimeAtTheLongestRunIsTaken) {
    RunSpec request;
    request.settings = settings_text;
    request.script = game_to_esc;
    request.extra_args = {"--max-time", "4611686018"};
    const RunResult run = run_headless(request);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.file("BKTSav.dat"), settings_text);
}

// Outputs that fail while or after the game runs: the game goes its way (the
// pace is saved), the failure is named and the exit code is 4.
class FailedOutput : public ::testing::TestWithParam<Case> {};

TEST_P(FailedOutput, EndsWithFourAndNamesTheFile) {
    const Case& c = GetParam();
    const fs::path dir = prepared_dir(c.name);
    // Truncates and replaces the settings that prepared_dir wrote.
    std::ofstream(dir / "BKTSav.dat", std::ios::binary) << "12.5\r\n";
    const RunResult run = run_binary(c.args, dir);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.file("BKTSav.dat"), "12.5\r\n");  // saved by Esc: the same pace
    expect_no_partial_files(dir);
}

// /dev/full opens normally and fails on writing with ENOSPC. It therefore passes the checks before
// the run, and the failure comes up only when the output is written. The two script rows fail
// while the game is still being played, and the keys after them must still take effect.
INSTANTIATE_TEST_SUITE_P(
    FullDevice, FailedOutput,
    ::testing::Values(
        Case{"screenshot", headless({"--screenshot", "/dev/full", "--keys", game_to_esc}), 4,
             "cannot write /dev/full: No space left on device"},
        Case{"wav", headless({"--wav", "/dev/full", "--keys", game_to_esc}), 4,
             "cannot write /dev/full: No space left on device"},
        Case{"trace", headless({"--trace", "/dev/full", "--keys", game_to_esc}), 4,
             "cannot write the trace file '/dev/full': No space left on device"},
        Case{"script_shot", headless({"--keys", "\"n\" wait 1s shot /dev/full " + game_to_esc}), 4,
             "cannot write /dev/full: No space left on device"},
        Case{"script_text", headless({"--keys", "\"n\" wait 1s text /dev/full " + game_to_esc}), 4,
             "cannot write /dev/full: No space left on device"}),
    case_name);

TEST(RunnerLimits, TheEndEventCarriesTheCodeOfAFailedOutput) {
    RunSpec request;
    request.settings = settings_text;
    request.script = game_to_esc;
    // The failure of this picture has to be known before the end event is written, or the event
    // could not carry the 4 checked below.
    request.extra_args = {"--screenshot", "/dev/full"};
    const RunResult run = run_headless(request);
    EXPECT_EQ(run.exit_code, 4);
    ASSERT_FALSE(run.trace.empty());
    EXPECT_EQ(run.trace.back().value("event", ""), "end");
    EXPECT_EQ(run.trace.back().value("code", -1), 4);
}

TEST(RunnerLimits, AnOutputReplacesAFileAndWritesThroughALink) {
    const fs::path dir = prepared_dir("replace");
    std::ofstream(dir / "old.png", std::ios::binary) << "old";
    std::ofstream(dir / "target.wav", std::ios::binary) << "old";
    fs::create_symlink("target.wav", dir / "link.wav");
    const RunResult run = run_binary(
        headless({"--screenshot", "old.png", "--wav", "link.wav", "--keys", game_to_esc}), dir);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    // A PNG file starts with the byte 0x89 and then the letters PNG, so the comparison begins at
    // index 1.
    EXPECT_EQ(run.file("old.png").value_or("").substr(1, 3), "PNG");
    // Renaming a finished file onto link.wav would have put a plain file in place of the link and
    // left target.wav as "old".
    EXPECT_TRUE(fs::is_symlink(dir / "link.wav"));
    EXPECT_EQ(run.file("target.wav").value_or("").substr(0, 4), "RIFF");
    expect_no_partial_files(dir);
}

TEST(RunnerLimits, AReadOnlyFolderIsRefusedBeforeTheRunAndAWritableFileInItIsRewritten) {
    if (!file_modes_can_be_kept()) GTEST_SKIP() << "root cannot give up writing past file modes";
    const fs::path dir = prepared_dir("read_only");
    fs::create_directory(dir / "locked");
    // Has to be created before the folder loses its write permission on the next line.
    std::ofstream(dir / "locked" / "open.png", std::ios::binary) << "old";
    // 0555 forbids adding or renaming entries, while open.png itself stays writable. It can thus
    // be rewritten only in place, not through a temporary file beside it.
    fs::permissions(dir / "locked", fs::perms(0555));
    Launch launch = stdin_from(dir / ".stdin");
    launch.keep_file_modes = true;
    // Creates the empty file that both runs below get as standard input.
    std::ofstream(launch.stdin_path);

    const RunResult refused = run_binary(
        headless({"--screenshot", "locked/new.png", "--keys", game_to_esc}), dir, launch);
    EXPECT_EQ(refused.exit_code, 2);
    EXPECT_NE(refused.err.find("--screenshot: cannot write locked/new.png: Permission denied"),
              std::string::npos)
        << refused.err;

    const RunResult rewritten = run_binary(
        headless({"--screenshot", "locked/open.png", "--keys", game_to_esc}), dir, launch);
    EXPECT_EQ(rewritten.exit_code, 0) << rewritten.err;
    EXPECT_EQ(rewritten.file("locked/open.png").value_or("").substr(1, 3), "PNG");

    // Without write permission an ordinary user could not delete what is inside, so a later
    // cleanup would fail. The checks above are EXPECT and not ASSERT, so this line is reached even
    // when they fail.
    fs::permissions(dir / "locked", fs::perms(0755));
    EXPECT_FALSE(fs::exists(dir / "locked" / "new.png"));
    EXPECT_EQ(rewritten.file("BKTSav.dat"), settings_text);
    expect_no_partial_files(dir);
}

}  // namespace
}  // namespace bkt::e2e
