// What the runner says, end to end: text echoed from a script or recording
// never carries control bytes to the terminal, numbers take only the plain
// forms, and a long headless run shows its progress on a terminal only.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "harness.h"
#include "run_case.h"

namespace bkt::e2e {
namespace {

namespace fs = std::filesystem;

const std::string settings_text = "12.5\r\n";

using Case = RunCase;

// ---- Control bytes in echoed text ---------------------------------------------

// A terminal title and a screen clear, as a hostile file would hold them.
const std::string hostile = "\x1b]0;PWNED\a\x1b[2J";
const std::string hostile_escaped = "\\u001b]0;PWNED\\u0007\\u001b[2J";

class EchoedText : public ::testing::TestWithParam<Case> {};

// Each case gets all the files, and its arguments decide which one is read. The message has to
// appear as a part of standard error, and separately no raw control byte may appear anywhere in
// it, so a program that printed both forms would still fail.
TEST_P(EchoedText, ReachesStandardErrorEscaped) {
    const Case& c = GetParam();
    const fs::path dir = fresh_dir(c.name);
    put_file(dir / "BKTSav.dat", settings_text);
    put_file(dir / "play.txt", "enter\n" + hostile + "\n");
    // The byte 0xff cannot occur in valid UTF-8, so this file tests how undecodable text is
    // echoed. It also ends without a newline.
    put_file(dir / "latin1.txt", "caf\xff");
    // The hostile text sits unescaped inside the recorded settings error, so replaying this file
    // carries it to the terminal by another way than the script parser.
    put_file(dir / "hostile.rec",
             "# BOUNDARIUM KELVOR TIVASH recording, format 1\n"
             "at 0ns \"n\"\nat 0ns enter\nsettings error \"" +
                 hostile + "\"\nseed 1\n");
    const RunResult run = run_binary(c.args, dir);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // 0x9b is the one-byte form of ESC [ on terminals that take 8-bit controls. Searching for the
    // byte also catches it as the second half of its UTF-8 form, 0xc2 0x9b.
    for (const char control : {'\x1b', '\a', '\x9b'})
        EXPECT_EQ(run.err.find(control), std::string::npos) << "a raw control byte: " << run.err;
    EXPECT_EQ(run.err.find("\xff"), std::string::npos) << run.err;
    std::ifstream settings(dir / "BKTSav.dat", std::ios::binary);
    // Neither a refused script nor a failed replay may rewrite the settings, so the file must
    // still match byte for byte.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(settings), {}), settings_text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EchoedText,
    ::testing::Values(Case{"unknown_token",
                           {"--headless", "--keys", "enter " + hostile},
                           2,
                           "script line 1: unknown token '" + hostile_escaped + "'"},
                      Case{"from_a_script_file",
                           {"--headless", "--script", "play.txt"},
                           2,
                           "script line 2: unknown token '" + hostile_escaped + "'"},
                      Case{"unterminated_string",
                           {"--headless", "--keys", "\"a" + hostile},
                           2,
                           "unterminated string '\"a" + hostile_escaped + "'"},
                      Case{"bad_duration",
                           {"--headless", "--keys", "wait 2" + hostile},
                           2,
                           "bad duration '2" + hostile_escaped + "' after 'wait'"},
                      Case{"bad_stop_reason",
                           {"--headless", "--keys",
                            "stop \xc2\x9b"
                            "2J"},
                           2,
                           "unknown stop reason '\\u00c2\\u009b2J'"},
                      // From a file: node hands the program its arguments as UTF-8 only.
                      Case{"invalid_utf8",
                           {"--headless", "--script", "latin1.txt"},
                           2,
                           "unknown token 'caf\\u00ff'"},
                      Case{"valid_utf8_stays",
                           {"--headless", "--keys", "caf\xc3\xa9"},
                           2,
                           "unknown token 'caf\xc3\xa9'"},
                      Case{"a_capture_file_name",
                           {"--headless", "--keys", "shot \"" + hostile + "/x.png\""},
                           2,
                           "cannot write " + hostile_escaped + "/x.png: there is no folder " +
                               hostile_escaped},
                      Case{"a_recorded_settings_error",
                           {"--headless", "--replay", "hostile.rec"},
                           1,
                           hostile_escaped + " in "}),
    run_case_name);

// ---- Number forms ----------------------------------------------------------------

class NumberForms : public ::testing::TestWithParam<Case> {};

// ok.rec holds only the heading line, which is enough for the cases that refuse a replay speed. An
// empty message is found in any text, so the cases under Taken are judged by their exit code
// alone.
TEST_P(NumberForms, OnlyThePlainFormsAreTaken) {
    const Case& c = GetParam();
    const fs::path dir = fresh_dir(c.name);
    put_file(dir / "BKTSav.dat", settings_text);
    put_file(dir / "ok.rec", "# BOUNDARIUM KELVOR TIVASH recording, format 1\n");
    const RunResult run = run_binary(c.args, dir);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
}

// Puts the value under test behind a script that would otherwise be good, so a refusal can only
// come from the number.
std::vector<std::string> max_time(const std::string& value) {
    return {"--headless", "--keys", "\"n\" enter wait 1s enter", "--max-time", value};
}

// Many of these forms pass strtod, which skips leading blanks and accepts a plus sign,
// hexadecimal, "inf", "nan", "5." and ".5". A parser resting on it alone would let them through.
// The quotes in the messages pin the echoed value exactly, blanks included. 1e400 has a plain form
// but lies beyond the largest double, about 1.8e308.
INSTANTIATE_TEST_SUITE_P(
    Refused, NumberForms,
    ::testing::Values(
        Case{"hexadecimal", max_time("0x10"), 2,
             "--max-time needs a number of seconds, not '0x10'"},
        Case{"leading_blank", max_time(" 5"), 2, "not ' 5'"},
        Case{"trailing_blank", max_time("5 "), 2, "not '5 '"},
        Case{"plus_sign", max_time("+5"), 2, "not '+5'"},
        Case{"minus_sign", max_time("-1"), 2, "not '-1'"},
        Case{"infinity", max_time("inf"), 2, "not 'inf'"},
        Case{"not_a_number", max_time("nan"), 2, "not 'nan'"},
        Case{"bare_point", max_time("5."), 2, "not '5.'"},
        Case{"leading_point", max_time(".5"), 2, "not '.5'"},
        Case{"bare_exponent", max_time("1e"), 2, "not '1e'"},
        Case{"empty", max_time(""), 2, "not ''"},
        Case{"too_large_for_a_double", max_time("1e400"), 2, "not '1e400'"},
        Case{"replay_speed_hexadecimal",
             {"--replay", "ok.rec", "--replay-speed", "0x1"},
             2,
             "--replay-speed needs a number from 0.25 to 8, not '0x1'"},
        Case{"replay_speed_blank", {"--replay", "ok.rec", "--replay-speed", " 2"}, 2, "not ' 2'"},
        Case{"seed_blank",
             {"--headless", "--seed", " 5"},
             2,
             "--seed needs a whole number, not ' 5'"},
        Case{"seed_hexadecimal", {"--headless", "--seed", "0x5"}, 2, "not '0x5'"},
        Case{"seed_plus", {"--headless", "--seed", "+5"}, 2, "not '+5'"},
        Case{"scale_blank", {"--scale", " 2"}, 2, "--scale needs a whole number from 1 to 8"}),
    run_case_name);

// The documented forms run to their limit (the menu never waits).
INSTANTIATE_TEST_SUITE_P(Taken, NumberForms,
                         ::testing::Values(Case{"whole", max_time("3"), 3, ""},
                                           Case{"with_a_point", max_time("2.5"), 3, ""},
                                           Case{"with_an_exponent", max_time("2.5e0"), 3, ""},
                                           Case{"with_a_signed_exponent", max_time("25E-1"), 3, ""},
                                           Case{"leading_zeros", max_time("003"), 3, ""}),
                         run_case_name);

// ---- Progress of a long headless run -----------------------------------------------

// Into the menu, which never waits, with a limit far off: a run of many minutes.
const std::vector<std::string> long_run = {"--headless", "--keys", "\"n\" enter wait 1s enter",
                                           "--max-time", "4000000000"};

// Limits only the wait for two progress lines. When it runs out the test still stops the program
// and lets the checks judge what was seen.
constexpr auto give_up_after = std::chrono::seconds(90);

// Starts the game in `dir` with standard error on `err_fd`; returns its pid.
pid_t start_game(const fs::path& dir, int err_fd, int new_session_tty = -1) {
    const pid_t pid = fork();
    if (pid == 0) {
        // Only the sign of new_session_tty matters. setsid() takes the child out of the test's
        // session and away from its controlling terminal; standard error comes from err_fd in
        // either case.
        if (new_session_tty >= 0) setsid();
        // Done after the fork so that the test's own working directory stays put. _exit leaves
        // without running the exit handlers or flushing the stdio buffers copied from the test
        // process.
        if (chdir(dir.c_str()) != 0) _exit(126);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(err_fd, 2);
        std::vector<std::string> words = native_command();
        words.insert(words.end(), long_run.begin(), long_run.end());
        // These pointers lead into the strings of words, so words must not grow or change between
        // here and execv. The null pointer marks the end of the list.
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only when execv fails; the test then sees 127 as the exit code.
        _exit(127);
    }
    return pid;
}

// A program that does not catch SIGTERM yields 128 + 15 = 143, so 0 means it ended by itself. One
// that has already ended stays unreaped until waitpid, so its own code is still returned. The wait
// has no time limit.
int stop_and_wait(pid_t pid) {
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(RunProgress, ATerminalSeesOneLineRewrittenAndClearedAtTheEnd) {
    if (!native_build_under_test()) GTEST_SKIP() << "the terminal test runs the native build";
    const fs::path dir = fresh_dir("terminal");
    put_file(dir / "BKTSav.dat", settings_text);
    // The test keeps the master side of a pseudo-terminal and gives the other side to the program.
    // grantpt and unlockpt have to come before that side can be opened, and O_NOCTTY keeps either
    // from becoming the test's controlling terminal.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    const pid_t pid = start_game(dir, terminal, terminal);
    // With the test's copy closed, the program holds the last one, and its end shows up on the
    // master as a failed read that finishes the draining loop.
    close(terminal);

    std::string seen;
    const auto deadline = std::chrono::steady_clock::now() + give_up_after;
    // Appends at most one chunk to seen. It returns false on silence for timeout_ms, on an error
    // and at the end of the output.
    const auto read_some = [&](int timeout_ms) {
        pollfd ready{master, POLLIN, 0};
        if (poll(&ready, 1, timeout_ms) <= 0) return false;
        char buffer[4096];
        const ssize_t got = read(master, buffer, sizeof buffer);
        if (got <= 0) return false;
        seen.append(buffer, std::size_t(got));
        return true;
    };
    // Two progress lines: the second rewrites the first.
    while (std::count(seen.begin(), seen.end(), '\r') < 2 &&
           std::chrono::steady_clock::now() < deadline)
        read_some(200);
    // The program writes its final clearing while it shuts down, so it is stopped first, then the
    // rest is read, and only then is the master closed.
    const int code = stop_and_wait(pid);
    while (read_some(200)) {
    }
    close(master);

    EXPECT_EQ(code, 0);  // SIGTERM in the menu: the pace is saved, a normal end
    // The carriage return goes back to the first column and ESC [K erases to the end of the line,
    // so each progress text replaces the one before. The searches below start from this first
    // match.
    const std::size_t first = seen.find("\r\x1b[Kboundarium: ");
    ASSERT_NE(first, std::string::npos) << seen;
    EXPECT_NE(seen.find(" s of virtual time, ", first), std::string::npos) << seen;
    EXPECT_NE(seen.find(" x real time, ", first), std::string::npos) << seen;
    EXPECT_NE(seen.find(" more to reach 4000000000 s", first), std::string::npos) << seen;
    // The terminal may turn a newline into "\r\n", which still contains the byte searched for.
    EXPECT_EQ(seen.find('\n', first), std::string::npos) << "the line is rewritten, not added";
    // The end leaves an empty line: the last thing written clears it.
    const std::string clear = "\r\x1b[K";
    // Without this, a shorter text would make the unsigned subtraction below wrap round.
    ASSERT_GE(seen.size(), clear.size());
    EXPECT_EQ(seen.substr(seen.size() - clear.size()), clear) << seen;
}

TEST(RunProgress, AFileAsStandardErrorGetsNothing) {
    if (!native_build_under_test()) GTEST_SKIP() << "the same run as the terminal test";
    const fs::path dir = fresh_dir("file");
    put_file(dir / "BKTSav.dat", settings_text);
    const int err = open((dir / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(err, 0);
    // Without a third argument the child stays in the test's session; the case turns on standard
    // error being a plain file.
    const pid_t pid = start_game(dir, err);
    close(err);
    // Past the three quiet seconds and a few rewrites.
    std::this_thread::sleep_for(std::chrono::seconds(5));
    // The code matters as much as the empty file: a failed chdir or execv would also leave the
    // file empty, but would give 126 or 127.
    EXPECT_EQ(stop_and_wait(pid), 0);
    std::ifstream in(dir / "err.txt", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "");
}

}  // namespace
}  // namespace bkt::e2e
