// --create-settings, which ./play and the package's launcher pass: the
// settings file holding 0 appears only when the game is about to start, never
// for help, the version, a bad command line, a replay or a game that cannot
// start.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "harness.h"

namespace bkt::e2e {
namespace {

namespace fs = std::filesystem;

// In `before` and `after`, nullopt means that there is no file, which is not the same as an empty
// one.
struct FirstStartCase {
    std::string name;
    std::optional<std::string> before;  // BKTSav.dat beforehand; nullopt: none
    std::vector<std::string> args;
    int exit_code;
    std::string message;               // on standard error; empty: not looked at
    std::optional<std::string> after;  // BKTSav.dat afterwards; nullopt: none
    // Set only where the game starts on a file holding 0, since that is what makes it measure the
    // pace.
    bool calibrates = false;
};

void PrintTo(const FirstStartCase& c, std::ostream* out) {
    *out << c.name;
}

// The keys run out at the title, and a run that ends this way gives exit code 3. The table below
// copies this list while it is being initialised, so it must stay defined above it.
const std::vector<std::string> to_the_title = {"--headless", "--trace", "trace.jsonl", "--keys",
                                               "\"n\" enter"};

// Takes `args` by value, so the shared list passed in `more` stays unchanged and can be used by
// several cases.
std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// The exit codes tell the endings apart: 3 for a game that started and ran out of keys, 1 for one
// that failed at start-up, 2 for a bad command line or recording, 0 for help and the version. Only
// the first case goes from no file to one.
const FirstStartCase first_start_cases[] = {
    {"game_starts", std::nullopt, with({"--create-settings"}, to_the_title), 3, "", "0\r\n", true},
    {"existing_file_is_kept", "12.5\r\n", with({"--create-settings"}, to_the_title), 3, "",
     "12.5\r\n"},
    {"without_the_option", std::nullopt, to_the_title, 1, "File not found in start-up",
     std::nullopt},
    {"version", std::nullopt, {"--create-settings", "--version"}, 0, "", std::nullopt},
    {"help", std::nullopt, {"--help", "--create-settings"}, 0, "", std::nullopt},
    {"bad_option",
     std::nullopt,
     {"--create-settings", "--no-such-option"},
     2,
     "no-such-option",
     std::nullopt},
    {"bad_script",
     std::nullopt,
     {"--create-settings", "--headless", "--keys", "\"open"},
     2,
     "",
     std::nullopt},
    {"missing_recording",
     std::nullopt,
     {"--create-settings", "--replay", "none.rec"},
     2,
     "",
     std::nullopt},
};

class FirstSettingsFile : public ::testing::TestWithParam<FirstStartCase> {};

// Starts in an empty folder, adds the file only if the case has one, and compares what is there
// afterwards, so a file made by mistake fails as surely as a missing one.
TEST_P(FirstSettingsFile, IsMadeOnlyWhenTheGameIsAboutToStart) {
    const FirstStartCase& c = GetParam();
    const fs::path dir = fresh_dir("first");
    if (c.before) std::ofstream(dir / "BKTSav.dat", std::ios::binary) << *c.before;
    const RunResult run = run_binary(c.args, dir);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    if (!c.message.empty()) {
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    EXPECT_EQ(run.file("BKTSav.dat"), c.after);
    // A calibration shows that the game really read the new 0 and that the file was there in time.
    EXPECT_EQ(run.count("calibrated"), c.calibrates ? 1u : 0u);
}

// The names become part of the test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Table, FirstSettingsFile, ::testing::ValuesIn(first_start_cases),
                         [](const auto& info) { return info.param.name; });

// The recording is made in a folder with settings, then only run.rec is copied to an empty one, so
// a BKTSav.dat found there can only come from the replay.
TEST(FirstSettingsFileReplay, AReplayMakesNone) {
    const fs::path recorded = fresh_dir("recorded");
    std::ofstream(recorded / "BKTSav.dat", std::ios::binary) << "12.5\r\n";
    const RunResult record = run_binary(
        {"--headless", "--seed", "3", "--record", "run.rec", "--keys", "\"n\" enter"}, recorded);
    ASSERT_EQ(record.exit_code, 3) << record.err;

    const fs::path dir = fresh_dir("replay");
    fs::copy_file(recorded / "run.rec", dir / "run.rec");
    const RunResult run =
        run_binary({"--create-settings", "--headless", "--replay", "run.rec"}, dir);
    EXPECT_EQ(run.exit_code, 3) << run.err;
    EXPECT_FALSE(fs::exists(dir / "BKTSav.dat"));
}

// Taking the display variables out of the environment leaves no screen to open a window on.
// SDL_VIDEODRIVER goes too, as it could select a driver that needs no display.
TEST(FirstSettingsFileWindow, AGameThatCannotOpenItsWindowMakesNone) {
    const fs::path dir = fresh_dir("no-window");
    const RunResult run =
        run_binary({"--create-settings"}, dir, "",
                   {"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "SDL_VIDEODRIVER"});
    EXPECT_EQ(run.exit_code, 1) << run.err;
    EXPECT_FALSE(fs::exists(dir / "BKTSav.dat"));
}

TEST(FirstSettingsFileFolder, AFolderThatTakesNoFileIsNamed) {
    if (!file_modes_can_be_kept()) GTEST_SKIP() << "root here cannot be kept to the file modes";
    const fs::path dir = fresh_dir("closed");
    // What the harness writes in the folder, made while it is open.
    for (const char* name : {".stdin", ".stdout", ".stderr"})
        std::ofstream(dir / name, std::ios::binary) << "";
    // Mode 0555 allows reading and entering the folder but not adding files; files already in it
    // can still be written, which is why the harness's own are made beforehand.
    fs::permissions(dir, fs::perms(0555));
    Launch launch;
    launch.stdin_path = dir / ".stdin";
    launch.keep_file_modes = true;
    const RunResult run =
        run_binary({"--create-settings", "--headless", "--keys", "\"n\" enter"}, dir, launch);
    // Write permission comes back before the checks, so the folder can be cleared whatever they
    // find.
    fs::permissions(dir, fs::perms(0755));
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err,
              "boundarium: cannot create the settings file BKTSav.dat in the current folder: "
              "Permission denied\n");
    EXPECT_FALSE(fs::exists(dir / "BKTSav.dat"));
}

}  // namespace
}  // namespace bkt::e2e
