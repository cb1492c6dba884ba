// Start-up, calibration and the settings file, driven through the real binary.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "flow_support.h"
#include "harness.h"
#include "machine/number_form.h"

namespace bkt::e2e {
namespace {

using flow::cells_at;
using flow::row_text;

// Calibration is left out so that one list of stages can be compared on its own; a test that uses
// this has to check the "calibrated" event separately.
std::vector<std::string> stages_without_calibration(const RunResult& run) {
    std::vector<std::string> names = run.stages();
    std::erase(names, "calibration");
    return names;
}

TEST(FlowStartUpE2e, AMissingSettingsFileStopsWithAReport) {
    // The "x" comes before the report's pause and is thrown away; the report
    // then waits for the "k" two seconds later.
    const RunResult run = run_headless(
        flow::run_with(std::nullopt, "\"y\" enter \"x\" wait 2s text report.txt \"k\""));
    EXPECT_EQ(run.exit_code, 1);
    const auto dump = dump_lines(run, "report.txt");
    // The rows below are looked up by number, counted from 1, so a dump of another size ends the
    // test here.
    ASSERT_EQ(dump.size(), 25u);
    EXPECT_EQ(row_text(dump, 1), "Please ensure this is running in FULL SCREEN mode, thank you.");
    EXPECT_EQ(row_text(dump, 2), "Sound? y/ny");
    EXPECT_EQ(row_text(dump, 3), "File not found in start-up, reading BKTSav.dat");
    EXPECT_EQ(row_text(dump, 4), "");
    EXPECT_EQ(row_text(dump, 5), "Hit any key to return to system");
    EXPECT_NE(run.err.find("File not found in start-up, reading BKTSav.dat\n\nHit any key to "
                           "return to system"),
              std::string::npos)
        << run.err;
    // The failed read must not make the file, and it leaves no "settings" event in the trace
    // either.
    EXPECT_FALSE(run.file("BKTSav.dat"));
    EXPECT_EQ(run.stages(), std::vector<std::string>{"start_up"});
    EXPECT_EQ(run.count("settings"), 0u);
    ASSERT_EQ(run.count("end"), 1u);
    // An end at two seconds or later shows that the "k" closed the report. Had the "x" been kept
    // and taken as the key, the run would have ended before the wait was over.
    EXPECT_GE(run.events("end")[0]["t"].get<double>(), 2.0);
}

TEST(FlowStartUpE2e, AnEmptySettingsFileStopsWithAReport) {
    const RunResult run =
        run_headless(flow::run_with("", "\"y\" enter wait 1s text report.txt \"k\""));
    EXPECT_EQ(run.exit_code, 1);
    const auto dump = dump_lines(run, "report.txt");
    // A file that exists but holds no line gets a message of its own, on the same row as the one
    // for a missing file.
    EXPECT_EQ(row_text(dump, 3), "Input past end of file in start-up, reading BKTSav.dat");
    EXPECT_EQ(row_text(dump, 5), "Hit any key to return to system");
    EXPECT_EQ(run.file("BKTSav.dat"), "");
    EXPECT_EQ(run.stages(), std::vector<std::string>{"start_up"});
}

TEST(FlowStartUpE2e, AZeroOrUnreadablePaceIsCalibrated) {
    // In the third text the first line is empty and the 7 stands on the second. The pace read is
    // still 0, as the "settings" check below demands, so later lines are not searched for a
    // number.
    for (const char* settings : {"0\r\n", "abc\r\n", "\r\n7\r\n"}) {
        SCOPED_TRACE(settings);
        const RunResult run = run_headless(flow::run_with(settings, "\"n\" enter"));
        EXPECT_EQ(run.exit_code, 3);  // the script ends while the title waits
        EXPECT_EQ(run.stages(),
                  (std::vector<std::string>{"start_up", "calibration", "title_screen"}));
        ASSERT_EQ(run.count("calibrated"), 1u);
        const auto calibrated = run.events("calibrated")[0];
        // Both values are taken as float, so that the product with 0.9f is rounded as a float too
        // and can be compared exactly: a count of 200 gives a pace of 180.
        const float count = calibrated["count"].get<float>();
        const float pace = calibrated["pace"].get<float>();
        EXPECT_EQ(pace, count * 0.9f);
        // The emulated machine's speed makes the pace bar fit the arena.
        EXPECT_GE(pace, 100.0f);
        EXPECT_LE(pace, 300.0f);
        EXPECT_EQ(run.events("settings").at(0)["pace"].get<float>(), 0.0f);
        // The time is just under a second, 18 ticks of the timer.
        EXPECT_GE(calibrated["t"].get<double>(), 18 / 18.2);
        // The bounds are about 0.989 and 1.044 seconds, so the event has to come after the
        // eighteenth tick and before the nineteenth.
        EXPECT_LT(calibrated["t"].get<double>(), 19 / 18.2);
    }
}

TEST(FlowStartUpE2e, AStoredPaceIsUsedAsItIs) {
    const std::pair<const char*, float> cases[] = {
        {"12.5\r\n", 12.5f}, {"  -3.5\r\n", -3.5f}, {"2D2", 200.0f}, {"146.7,9", 146.7f}};
    // Blanks before the number are skipped, a D marks an exponent (2D2 is 2 times 10 squared,
    // 200), and a comma ends the number. The last two texts have no line end. A negative pace
    // counts as stored, so it does not lead to calibration.
    for (const auto& [settings, pace] : cases) {
        SCOPED_TRACE(settings);
        const RunResult run = run_headless(flow::run_with(settings, "\"n\" enter"));
        EXPECT_EQ(run.stages(), (std::vector<std::string>{"start_up", "title_screen"}));
        ASSERT_EQ(run.count("settings"), 1u);
        EXPECT_EQ(run.events("settings")[0]["op"], "read");
        EXPECT_EQ(run.events("settings")[0]["pace"].get<float>(), pace);
        EXPECT_EQ(run.file("BKTSav.dat"), settings);  // reading leaves the file alone
    }
}

TEST(FlowStartUpE2e, OnlyALowerCaseNSwitchesTheSoundOff) {
    // Through the title (whose tune is the first sound) into the menu.
    const std::pair<const char*, bool> cases[] = {
        {"\" n \"", false},
        {"\"n\"", false},
        {"\"N\"", true},
        {"\"no\"", true},
        {"", true},
        // Typed "n" x: the quotes do not enclose the answer, so it is taken as
        // it stands (no "Redo from start") and is not "n".
        {"\"\\\"n\\\" x\"", true}};
    for (const auto& [answer, sound] : cases) {
        SCOPED_TRACE(answer);
        // The stored 12.5 keeps calibration out of the list of stages. The two seconds give the
        // title's tune time to start before enter moves on to the menu.
        const RunResult run = run_headless(flow::run_with(
            "12.5\r\n", std::string(answer) + " enter wait 2s enter", {"--max-time", "3"}));
        EXPECT_EQ(run.stages(),
                  (std::vector<std::string>{"start_up", "title_screen", "setup_menu"}));
        EXPECT_EQ(run.count("tune") > 0, sound);
        EXPECT_EQ(run.count("tone") > 0, sound);
    }
}

TEST(FlowStartUpE2e, EscDuringTheCalibrationEndsWithoutWriting) {
    // Esc at 500ms falls inside the calibration, which takes just under a second. The later enter
    // is there only if esc fails to end the run.
    const RunResult run =
        run_headless(flow::run_with("0\r\n", "\"y\" enter at 500ms esc wait 1s enter"));
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.file("BKTSav.dat"), "0\r\n");
    EXPECT_EQ(run.stages(), (std::vector<std::string>{"start_up", "calibration"}));
    EXPECT_EQ(run.count("calibrated"), 0u);
    ASSERT_EQ(run.count("settings"), 1u);  // the read only
    ASSERT_EQ(run.count("end"), 1u);
    // An end before 0.6 seconds ties it to the esc, not to the end of the calibration or of the
    // script.
    EXPECT_LT(run.events("end")[0]["t"].get<double>(), 0.6);
}

TEST(FlowStartUpE2e, EscInTheBattleSavesTheCalibratedPaceWithCrLf) {
    // The wait of 1.5s outlasts the calibration, so the next enter reaches the title screen.
    const RunResult run = run_headless(flow::run_with(
        "0\r\n", "\"n\" enter wait 1.5s enter wait 300ms enter wait 300ms enter wait 100ms esc"));
    EXPECT_EQ(run.exit_code, 0);
    ASSERT_EQ(run.count("calibrated"), 1u);
    const float pace = run.events("calibrated")[0]["pace"].get<float>();
    // The calibrated pace is not a fixed number, so the expected text is built from the traced
    // value.
    EXPECT_EQ(run.file("BKTSav.dat"), format_number_bare(pace) + "\r\n");
    const auto settings = run.events("settings");
    ASSERT_EQ(settings.size(), 2u);
    EXPECT_EQ(settings[1]["op"], "write");
    EXPECT_EQ(settings[1]["pace"].get<float>(), pace);
    EXPECT_EQ(stages_without_calibration(run),
              (std::vector<std::string>{"start_up", "title_screen", "setup_menu", "battle_setup",
                                        "frame_loop", "save_and_exit"}));
}

// ---- A settings file that cannot be replaced ----------------------------------

namespace fs = std::filesystem;

constexpr const char* setpriv_path = "/usr/bin/setpriv";
// This goes in front of a command, and the program and its arguments are appended to it. Clearing
// the groups keeps root's extra groups from still giving access.
const std::vector<std::string> as_nobody = {setpriv_path, "--reuid=65534", "--regid=65534",
                                            "--clear-groups"};

// Runs `command` in `dir` with stderr going to `err_path`; the exit code.
int run_command(const std::vector<std::string>& command, const fs::path& dir,
                const fs::path& err_path) {
    // The child leaves through _exit on failure, so it never returns into the test runner or
    // flushes output buffers copied from the parent. 126 means the folder could not be entered,
    // 127 that the program could not be started.
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        // The file is opened before the launcher changes the user, so the caller's rights count
        // here. A relative `err_path` is resolved in `dir`, because chdir has already happened.
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (err >= 0) dup2(err, 2);
        // execv wants writable char pointers and a null at the end. They point into `copy`, which
        // must stay alive and unchanged until the call.
        std::vector<std::string> copy = command;
        std::vector<char*> argv;
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        // There is no search through PATH, so the first word of the command must be a path. The
        // call returns only when it fails.
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // Death by a signal is reported as a shell does it: signal 9 gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A file that cannot be opened gives an empty string. Binary mode keeps "\r\n" as it is.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(FlowStartUpE2e, ASaveThatCannotWriteIsReportedAndTheOldFileStays) {
    // The game's folder is read-only, so no new file can be made beside the
    // settings file, and the file itself is read-only. Root may write anywhere, so as root the game
    // runs as an unprivileged user.
    std::vector<std::string> command;
    if (geteuid() == 0) {
        if (access(setpriv_path, X_OK) != 0) GTEST_SKIP() << "needs setpriv to drop root";
        // setpriv may be installed and yet be forbidden to change users, as in some containers, so
        // a harmless program is tried first.
        std::vector<std::string> probe = as_nobody;
        probe.push_back("/bin/true");
        if (run_command(probe, "/", "/dev/null") != 0) GTEST_SKIP() << "cannot drop root here";
        command = as_nobody;
    }
    const fs::path base = fresh_dir("read-only");
    // The trace, the report and stderr go to a second folder, since the game's own folder will
    // take no new files.
    const fs::path game_dir = base / "game", out_dir = base / "out";
    fs::create_directories(game_dir);
    fs::create_directories(out_dir);
    std::ofstream(game_dir / "BKTSav.dat", std::ios::binary) << "12.5\r\n";
    // Not writable either, so it cannot be rewritten in place.
    fs::permissions(game_dir / "BKTSav.dat", fs::perms(0444));
    fs::permissions(out_dir, fs::perms(0777));
    // The unprivileged user needs the right to pass through `base` to reach both folders inside
    // it.
    fs::permissions(base, fs::perms(0755));
    // This has to come after the settings file is made, as the folder then refuses new names.
    fs::permissions(game_dir, fs::perms(0555));

    const std::string script =
        "\"n\" enter wait 300ms enter wait 300ms enter wait 300ms enter "
        "wait 100ms esc wait 1s text " +
        (out_dir / "report.txt").string() + " \"k\"";
    for (const std::string& a :
         {std::string(BKT_BINARY), std::string("--headless"), std::string("--trace"),
          (out_dir / "trace.jsonl").string(), std::string("--keys"), script})
        command.push_back(a);
    const int code = run_command(command, game_dir, out_dir / "stderr.txt");
    // Write permission is given back so that the folder can be emptied later.
    fs::permissions(game_dir, fs::perms(0755));

    EXPECT_EQ(code, 1);
    EXPECT_EQ(slurp(game_dir / "BKTSav.dat"), "12.5\r\n");
    // One entry means that only BKTSav.dat is there and the failed save left no temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(game_dir), fs::directory_iterator()), 1);
    const std::string err = slurp(out_dir / "stderr.txt");
    EXPECT_NE(err.find("Permission denied in save-and-exit, writing BKTSav.dat"), std::string::npos)
        << err;

    // On the 40-column battle screen the report wraps after "writ".
    const auto dump = [&] {
        std::vector<std::string> lines;
        std::istringstream in(slurp(out_dir / "report.txt"));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }();
    // Rows count from 1, so 0 means not found. The message fills exactly 40 columns before it
    // wraps, which puts the prompt three rows below its start, not two as at start-up.
    int report_row = 0;
    for (int r = 1; r <= int(dump.size()); ++r)
        if (cells_at(dump, r, 1, 40) == "Permission denied in save-and-exit, writ") report_row = r;
    ASSERT_NE(report_row, 0) << slurp(out_dir / "report.txt");
    EXPECT_EQ(cells_at(dump, report_row + 1, 1, 14), "ing BKTSav.dat");
    EXPECT_EQ(cells_at(dump, report_row + 3, 1, 31), "Hit any key to return to system");

    std::ifstream trace(out_dir / "trace.jsonl");
    std::vector<std::string> ops;
    for (std::string line; std::getline(trace, line);) {
        const nlohmann::json e = nlohmann::json::parse(line);
        if (e["event"] == "settings") ops.push_back(e["op"]);
        if (e["event"] == "end") {
            EXPECT_EQ(e["code"], 1);
        }
    }
    // A save that fails writes no "settings" event, so the read at start-up stands alone.
    EXPECT_EQ(ops, std::vector<std::string>{"read"});
}

}  // namespace
}  // namespace bkt::e2e
