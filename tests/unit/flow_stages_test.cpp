// The game-flow stages run one at a time on a machine fed by a key script.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "flow/calibration.h"
#include "flow/error_report.h"
#include "flow/flow_stages.h"
#include "game/game.h"
#include "machine/cost_model.h"
#include "machine_test_support.h"
#include "platform/disk_file_store.h"
#include "trace_events.h"

namespace bkt {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t ten_seconds_ns = 10'000'000'000;

// Gives a test a scripted machine, a game on it and a directory for the settings file.
// Construction leaves the settings file absent, so a test that needs one calls put_settings before
// running the stage. Screen rows and columns are counted from 1.
struct FlowBench {
    explicit FlowBench(const std::string& script = "") : scripted(script, ten_seconds_ns) {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test name and process id keep tests that run in parallel processes apart. Benches
        // made within one test share the directory, and constructing a second one empties it.
        dir = fs::temp_directory_path() /
              (std::string("bkt-flow-") + info->name() + "-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        game.settings_path = dir / "BKTSav.dat";
        game.file_store = std::make_unique<DiskFileStore>();
    }
    ~FlowBench() { fs::remove_all(dir); }

    // Writes to whatever settings_path names at the time of the call, so a test that changes the
    // path must do so first. Binary mode keeps "\r\n" exactly as given.
    void put_settings(const std::string& bytes) const {
        std::ofstream(game.settings_path, std::ios::binary) << bytes;
    }
    // A file that cannot be opened gives the same empty string as an empty file; use fs::exists to
    // tell the two apart.
    std::string settings() const {
        std::ifstream in(game.settings_path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Reads the trace text gathered so far, so call it after the stage has run. An empty result
    // means that no such event was traced.
    std::vector<nlohmann::json> events(const std::string& event) const {
        return testing::trace_events(scripted.trace_text.str(), event);
    }
    std::string row(int r) const { return scripted.row(r); }
    // The colour of the first lit pixel in text row `r` (8-pixel cells), or 0.
    int row_colour(int r) const {
        const Framebuffer& fb = scripted.machine.framebuffer();
        for (int y = (r - 1) * 8; y < r * 8; ++y)
            for (int x = 0; x < 320; ++x)
                if (fb.at(x, y) != 0) return fb.at(x, y);
        return 0;
    }

    // Must stay declared before machine and game: members are initialised in declaration order and
    // both of those refer to it.
    testing::ScriptedMachine scripted;
    Machine& machine = scripted.machine;
    Game game{scripted.machine};
    fs::path dir;
};

// ---- Start-up ---------------------------------------------------------------

TEST(FlowStartUp, OnlyAPlainLowerCaseNSwitchesSoundOff) {
    // The expected value is the sound switch, where 1 means silent and 0 means sound. Blanks
    // around the answer are ignored, but a capital or a longer word leaves sound on.
    const std::pair<const char*, float> cases[] = {
        {"\"n\" enter", 1},
        {"\"  n \" enter", 1},
        {"\"N\" enter", 0},
        {"\"no\" enter", 0},
        {"\"y\" enter", 0},
        {"enter", 0},
        // A comma is refused by the line input, which asks again.
        {"\"n,\" enter \"n\" enter", 1},
    };
    for (const auto& [script, sound_switch] : cases) {
        SCOPED_TRACE(script);
        FlowBench bench(script);
        // A pace other than zero keeps the calibration out of these runs.
        bench.put_settings("12.5\r\n");
        EXPECT_EQ(start_up(bench.game), Stage::title_screen);
        EXPECT_EQ(bench.game.sound_switch, sound_switch);
    }
}

TEST(FlowStartUp, AStoredPaceSkipsTheCalibrationAndOpensTheTitleScreen) {
    FlowBench bench("\"y\" enter");
    bench.put_settings("-3.5\r\n");
    bench.game.fixed_seed = 77;
    EXPECT_EQ(start_up(bench.game), Stage::title_screen);
    EXPECT_EQ(bench.game.pace, -3.5f);
    EXPECT_TRUE(bench.game.settings_read);
    EXPECT_TRUE(bench.events("calibrated").empty());
    ASSERT_EQ(bench.events("settings").size(), 1u);
    EXPECT_EQ(bench.events("settings")[0]["op"], "read");
    EXPECT_EQ(bench.events("settings")[0]["pace"], -3.5);
    EXPECT_EQ(bench.machine.mode(), ScreenMode::graphics_640x480);
    EXPECT_EQ(bench.machine.cursor_row(), 1);
    EXPECT_EQ(bench.machine.cursor_column(), 1);
    Random expected;
    expected.seed(77);
    // Equal first numbers show that start-up seeded the generator with fixed_seed and drew nothing
    // from it afterwards.
    EXPECT_EQ(bench.game.random.next(), expected.next());
}

TEST(FlowStartUp, ShowsTheNoticeAndTheQuestionOnTheTextScreen) {
    // Stop before the mode switch by giving no answer: the script runs out.
    FlowBench waiting("\"y\"");
    waiting.put_settings("12.5");
    EXPECT_THROW(start_up(waiting.game), HostStop);
    EXPECT_EQ(waiting.row(1), "Please ensure this is running in FULL SCREEN mode, thank you.");
    // The last "y" is the typed answer, echoed straight after the question "Sound? y/n". Without
    // Enter the answer is never complete.
    EXPECT_EQ(waiting.row(2), "Sound? y/ny");
}

TEST(FlowStartUp, AMissingFileStopsWithAReportAfterAKey) {
    // The wait matters: "k" has to arrive after the report has dropped the keys typed ahead, or it
    // would be lost and the stage would not return.
    FlowBench bench("\"y\" enter wait 1s \"k\"");
    EXPECT_EQ(start_up(bench.game), Stage::end);
    EXPECT_TRUE(bench.game.error_reported);
    EXPECT_EQ(bench.game.exit_code, ExitCode::error_report);
    EXPECT_FALSE(bench.game.settings_read);
    // A starts-with check, since the rest of the line is a path that differs from run to run. The
    // report begins on row 3, below the notice and the question.
    EXPECT_EQ(bench.row(3).rfind("File not found in start-up, reading /", 0), 0u) << bench.row(3);
    EXPECT_EQ(bench.machine.mode(), ScreenMode::text_80x25);
    // Start-up must not create the file it failed to find.
    EXPECT_FALSE(fs::exists(bench.game.settings_path));
    EXPECT_TRUE(bench.events("settings").empty());
}

TEST(FlowStartUp, AnEmptyFileStopsWithAReport) {
    FlowBench bench("\"y\" enter wait 1s \"k\"");
    bench.put_settings("");
    EXPECT_EQ(start_up(bench.game), Stage::end);
    EXPECT_EQ(bench.game.exit_code, ExitCode::error_report);
    // The compared text is 36 characters long; the path after it varies.
    EXPECT_EQ(bench.row(3).substr(0, 36), "Input past end of file in start-up, ");
    EXPECT_EQ(bench.settings(), "");
}

TEST(FlowStartUp, TheReportDropsKeysTypedBeforeItsPause) {
    // The "k" arrives with the answer, before the report: it is thrown away and
    // the report waits for a key that never comes.
    FlowBench bench("\"y\" enter \"k\"");
    EXPECT_THROW(start_up(bench.game), HostStop);
    EXPECT_TRUE(bench.game.error_reported);
    EXPECT_EQ(bench.game.exit_code, ExitCode::error_report);
    // The pause passes on the machine's own clock, so the time reached shows that the report did
    // pause before waiting.
    EXPECT_GE(bench.machine.now_ns(), cost::error_report_pause_ns);
}

// ---- Error report -----------------------------------------------------------

TEST(FlowErrorReport, PrintsTextWhereAnEmptyLineAndThePrompt) {
    FlowBench bench("wait 2s \"k\"");
    bench.machine.print_line("before");
    EXPECT_EQ(report_error(bench.game, "Disk full", "save-and-exit, writing BKTSav.dat"),
              Stage::end);
    EXPECT_EQ(bench.row(1), "before");
    // The report joins its two arguments with " in ": what went wrong, then where.
    EXPECT_EQ(bench.row(2), "Disk full in save-and-exit, writing BKTSav.dat");
    EXPECT_EQ(bench.row(3), "");
    EXPECT_EQ(bench.row(4), "Hit any key to return to system");
    EXPECT_EQ(bench.machine.cursor_row(), 5);  // the line is ended after the key
    EXPECT_TRUE(bench.game.error_reported);
    EXPECT_EQ(bench.game.exit_code, ExitCode::error_report);
}

// ---- Calibration ------------------------------------------------------------

struct Calibrated {
    CalibrationEnd end;
    float count;
    float pace;
    std::int64_t end_ns;
};

// Runs the calibration first and then takes its results from the game and the machine clock, so
// the values describe the state at the moment it ended.
Calibrated calibrate(FlowBench& bench) {
    const CalibrationEnd end = run_calibration(bench.game);
    return {end, bench.game.calibration_count, bench.game.pace, bench.machine.now_ns()};
}

TEST(FlowCalibration, KeepsNineTenthsOfTheCountOfOneSecond) {
    FlowBench bench;
    const Calibrated c = calibrate(bench);
    EXPECT_EQ(c.end, CalibrationEnd::calibrated);
    // Exact equality holds because both sides do the same single-precision multiplication; a count
    // of 100 would give a pace of 90.
    EXPECT_EQ(c.pace, c.count * 0.9f);
    EXPECT_GT(c.count, 50);
    EXPECT_EQ(bench.machine.ticks(), 18);  // left as soon as the event occurred
    EXPECT_FALSE(bench.game.calibrating);
    ASSERT_EQ(bench.events("calibrated").size(), 1u);
    EXPECT_EQ(bench.events("calibrated")[0]["count"], c.count);
    // JSON holds numbers in double precision, so the pace is narrowed to float before the exact
    // comparison. The whole-number count needs no such step.
    EXPECT_EQ(bench.events("calibrated")[0]["pace"].get<float>(), c.pace);
    EXPECT_EQ(bench.machine.mode(), ScreenMode::graphics_320x200);
    EXPECT_EQ(bench.machine.text_colour(), 2);
}

TEST(FlowCalibration, PrintsTheFinalCountBelowTheLastCountOfTheLoop) {
    FlowBench bench;
    const Calibrated c = calibrate(bench);
    // The screen has scrolled: the final count stands on the row above the
    // cursor, the loop's last one above it, equal or one less.
    const int final_row = bench.machine.cursor_row() - 1;
    EXPECT_EQ(std::stof(bench.row(final_row)), c.count);
    const float last_of_loop = std::stof(bench.row(final_row - 1));
    EXPECT_TRUE(last_of_loop == c.count || last_of_loop == c.count - 1) << last_of_loop;
    // A positive number is printed with a blank in front, where a minus sign would stand, and a
    // whole count has no decimals.
    EXPECT_EQ(bench.row(final_row), " " + std::to_string(int(c.count)));
}

TEST(FlowCalibration, KeysOtherThanEscChangeNothing) {
    FlowBench quiet;
    const Calibrated undisturbed = calibrate(quiet);
    FlowBench typed("at 100ms \"x\" at 200ms enter at 300ms up at 400ms \"q\"");
    const Calibrated disturbed = calibrate(typed);
    EXPECT_EQ(disturbed.end, CalibrationEnd::calibrated);
    // The keys fall inside the measured second, so equal counts show that reading them does not
    // slow the counting loop.
    EXPECT_EQ(disturbed.count, undisturbed.count);
}

TEST(FlowCalibration, EscEndsItAtOnceWithThePaceUntouched) {
    FlowBench bench("at 300ms esc");
    const Calibrated c = calibrate(bench);
    EXPECT_EQ(c.end, CalibrationEnd::escaped);
    // The game starts with a pace of 0, and an escaped run must not store a partial result in it.
    EXPECT_EQ(c.pace, 0);
    EXPECT_LT(c.end_ns, 320'000'000);  // within the pass that reads it (a scroll takes ms)
    EXPECT_FALSE(bench.game.calibrating);
    EXPECT_TRUE(bench.events("calibrated").empty());
}

TEST(FlowStartUp, EscDuringTheCalibrationEndsTheProgramWithoutWriting) {
    FlowBench bench("\"y\" enter at 500ms esc");
    // The stored zero is what makes start-up calibrate; the Esc at 500 ms then lands inside that
    // one-second run.
    bench.put_settings("0\r\n");
    EXPECT_EQ(start_up(bench.game), Stage::end);
    // Escaping is an ordinary end, unlike a failed read, which sets the error report code.
    EXPECT_EQ(bench.game.exit_code, ExitCode::normal_end);
    EXPECT_FALSE(bench.game.error_reported);
    EXPECT_EQ(bench.settings(), "0\r\n");
}

TEST(FlowStartUp, AZeroPaceIsCalibratedBeforeTheTitle) {
    FlowBench bench("\"n\" enter");
    // Text that is not a number reads as zero, so it leads to a calibration and not to an error
    // report.
    bench.put_settings("abc\r\n");
    EXPECT_EQ(start_up(bench.game), Stage::title_screen);
    EXPECT_EQ(bench.game.pace, bench.game.calibration_count * 0.9f);
    EXPECT_GT(bench.game.pace, 0);
    // The calibration runs in the 320x200 mode, so start-up has to switch modes again before the
    // title.
    EXPECT_EQ(bench.machine.mode(), ScreenMode::graphics_640x480);
}

// ---- Save and exit ----------------------------------------------------------

TEST(FlowSaveAndExit, WritesThePaceAndEndsNormally) {
    FlowBench bench;
    bench.put_settings("0\r\n");
    bench.game.pace = 146.7f;
    EXPECT_EQ(save_and_exit(bench.game), Stage::end);
    EXPECT_EQ(bench.game.exit_code, ExitCode::normal_end);
    // The pace is written with the few digits that identify the float, not as 146.699997, and it
    // replaces the old content including its line ending.
    EXPECT_EQ(bench.settings(), "146.7\r\n");
    ASSERT_EQ(bench.events("settings").size(), 1u);
    EXPECT_EQ(bench.events("settings")[0]["op"], "write");
    EXPECT_EQ(bench.events("settings")[0]["pace"].get<float>(), 146.7f);
}

TEST(FlowSaveAndExit, AFailedWriteIsReportedAndTheOldFileStays) {
    FlowBench bench("wait 1s \"k\"");
    bench.machine.set_mode(ScreenMode::graphics_320x200);
    // A temporary file beside this name would have too long a name.
    bench.game.settings_path = bench.dir / std::string(250, 's');
    // Comes after the path change so that the old content lands under the long name. 250
    // characters fit the usual limit of 255 for a file name, which leaves little room for a
    // temporary suffix.
    bench.put_settings("42\r\n");
    bench.game.pace = 7;
    EXPECT_EQ(save_and_exit(bench.game), Stage::end);
    EXPECT_EQ(bench.game.exit_code, ExitCode::error_report);
    EXPECT_TRUE(bench.game.error_reported);
    EXPECT_EQ(bench.settings(), "42\r\n");
    // Row 1 holds just the first 40 characters, the full width of a 320-pixel screen; the rest of
    // the report wraps to the next row.
    EXPECT_EQ(bench.row(1), "Path/File access error in save-and-exit,");
    // A write is traced when it succeeds, so a failed one leaves no settings event.
    EXPECT_TRUE(bench.events("settings").empty());
}

// ---- Set-up menu ------------------------------------------------------------

struct MenuCase {
    const char* keys;  // each key 10 ms after the one before, then Enter
    // The mark stands on one of the rows 7, 9, 11 and 13, and moving past either end wraps to the
    // other.
    float start_row;
    // Runs from 1 to 99 and wraps: left from 1 gives 99, right from 99 gives 1.
    std::int16_t start_kills;
    float row;
    std::int16_t kills;
    // Follows from the final row as (row - 5) / 2, so row 11 gives mode 3.
    float match_mode;
};

// Turns "up left" into "wait 10ms up wait 10ms left wait 10ms enter". Keys are split at blanks, so
// a blank key has to be written as the word space. An empty list gives Enter alone.
std::string spaced_keys(const std::string& keys) {
    std::istringstream words(keys);
    std::string script;
    for (std::string key; words >> key;) script += "wait 10ms " + key + " ";
    return script + "wait 10ms enter";
}

TEST(FlowSetupMenu, ArrowsMoveTheMarkAndChangeTheKillsWithWrapping) {
    const MenuCase cases[] = {
        {"", 7, 1, 7, 1, 1},
        {"down", 7, 1, 9, 1, 2},
        {"down down", 7, 1, 11, 1, 3},
        {"up", 7, 1, 13, 1, 4},
        {"down", 13, 1, 7, 1, 1},
        {"up up up up", 9, 1, 9, 1, 2},
        {"left", 7, 1, 7, 99, 1},
        {"right", 7, 99, 7, 1, 1},
        {"right right", 7, 98, 7, 1, 1},
        {"left right", 7, 1, 7, 1, 1},
        {"right right left", 7, 5, 7, 6, 1},
        // Letters without the cursor-key prefix, and other keys, do nothing.
        {"\"H\" \"P\" \"K\" \"M\" \"x\" space esc", 11, 4, 11, 4, 3},
    };
    // Four ups from row 9 pass 7, 13 and 11 and end on 9 again. The letters H, P, K and M are the
    // second codes of the arrow keys, so taking them for arrows would show in the last case, where
    // Esc must not leave the menu either.
    for (const MenuCase& c : cases) {
        SCOPED_TRACE(c.keys);
        FlowBench bench(spaced_keys(c.keys));
        // The menu opens on the values already in the game, so they are set before the stage runs.
        bench.game.menu_cursor_row = c.start_row;
        bench.game.kills_to_win = c.start_kills;
        EXPECT_EQ(setup_menu(bench.game), Stage::battle_setup);
        EXPECT_EQ(bench.game.menu_cursor_row, c.row);
        EXPECT_EQ(bench.game.kills_to_win, c.kills);
        // The mode is set even when Enter is the first key, as in the case with no keys.
        EXPECT_EQ(bench.game.match_mode, c.match_mode);
        EXPECT_EQ(bench.game.menu_key, "\r");
    }
}

TEST(FlowSetupMenu, TracesEveryKeyItReads) {
    FlowBench bench("wait 10ms up wait 10ms \"x\" wait 10ms left wait 10ms enter");
    bench.game.menu_cursor_row = 7;
    bench.game.kills_to_win = 1;
    setup_menu(bench.game);
    std::vector<std::string> keys;
    for (const auto& e : bench.events("key")) keys.push_back(e["key"]);
    // Arrow keys are traced by name, not by their raw codes, and keys the menu ignores are traced
    // too.
    EXPECT_EQ(keys, (std::vector<std::string>{"up", "x", "left", "enter"}));
}

TEST(FlowSetupMenu, DrawsTheMenuInItsColours) {
    FlowBench bench("wait 10ms enter");
    bench.game.menu_cursor_row = 11;
    bench.game.kills_to_win = 42;
    setup_menu(bench.game);
    EXPECT_EQ(bench.row(1), "");
    EXPECT_EQ(bench.row(2), "         BOUNDARIUM KELVOR");
    EXPECT_EQ(bench.row(3), "               TIVASH");
    EXPECT_EQ(bench.row(7), "              1P vs 2P");
    EXPECT_EQ(bench.row(9), "              1P vs 2P + 3P");
    // The mark takes the place of a blank in column 12, so the option text starts in column 15 on
    // marked and unmarked rows alike.
    EXPECT_EQ(bench.row(11), "           \u25ba  1P + 2P vs 3P + 4P");
    EXPECT_EQ(bench.row(13), "              1P vs 2P + 3P + 4P");
    EXPECT_EQ(bench.row(17), "         Kills To Win: 42");
    EXPECT_EQ(bench.row(18), "");
    EXPECT_EQ(bench.row(19), "\u25c4/\u25ba to change # of kills to win");
    EXPECT_EQ(bench.row(22), "           Push ENTER to Play");
    EXPECT_EQ(bench.row_colour(2), 15);
    EXPECT_EQ(bench.row_colour(7), 4);
    EXPECT_EQ(bench.row_colour(11), 14);  // the mark comes first in the row
    EXPECT_EQ(bench.row_colour(19), 4);
}

// ---- Match end --------------------------------------------------------------

TEST(FlowWinnerBanner, NamesTheWinningTeamOverTheBattleScreen) {
    const std::pair<int, const char*> cases[] = {{1, "TEAM ONE WINS!"}, {2, "TEAM TWO WINS!"}};
    for (const auto& [team, text] : cases) {
        FlowBench bench("\"x\" enter");
        bench.machine.set_mode(ScreenMode::graphics_320x200);
        bench.machine.locate(10, 1);
        // Fills 26 columns of the row so that the check can tell which cells the banner
        // overwrites.
        bench.machine.print("##########################");
        bench.game.sound_switch = 1;
        bench.game.winning_team = team;
        EXPECT_EQ(winner_banner(bench.game), Stage::play_again);
        // The 14-character text covers columns 12 to 25: 11 marks survive before it and one after
        // it, so the row is not cleared.
        EXPECT_EQ(bench.row(10), std::string("###########") + text + "#");
        // The stage reads a whole line, so a key typed before Enter is echoed below the banner and
        // does not end the wait.
        EXPECT_EQ(bench.row(11), "x");
        EXPECT_TRUE(bench.events("tune").empty());
    }
}

TEST(FlowWinnerBanner, PlaysTheWinnerTuneWithSoundOn) {
    // The sound switch keeps its starting value, which leaves sound on.
    FlowBench bench("enter");
    bench.machine.set_mode(ScreenMode::graphics_320x200);
    bench.game.winning_team = 1;
    winner_banner(bench.game);
    ASSERT_EQ(bench.events("tune").size(), 1u);
    EXPECT_EQ(bench.events("tune")[0]["text"], "MN t250 L4 abba");
}

TEST(FlowPlayAgain, AsksAgainUntilExactlyYOrN) {
    const std::tuple<const char*, Stage, const char*> cases[] = {
        {"\"y\" enter", Stage::setup_menu, "y"},
        {"\" y \" enter", Stage::setup_menu, "y"},
        {"\"n\" enter", Stage::credits_screen, "n"},
        {"\"Y\" enter \"yes\" enter enter \"N\" enter \"no\" enter \"n\" enter",
         Stage::credits_screen, "n"},
        {"\"Y\" enter \"y,\" enter \"y\" enter", Stage::setup_menu, "y"},
    };
    for (const auto& [script, stage, answer] : cases) {
        SCOPED_TRACE(script);
        FlowBench bench(script);
        bench.machine.set_mode(ScreenMode::graphics_320x200);
        EXPECT_EQ(play_again(bench.game), stage);
        // The stored answer is the last accepted line with its blanks trimmed; here the refused
        // "Y" and "yes" have been replaced.
        EXPECT_EQ(bench.game.play_again_answer, answer);
        // However many times it is asked, the question stays on row 12 and does not move down the
        // screen.
        EXPECT_EQ(bench.row(12), "            Play Again? y/n");
    }
}

TEST(FlowPlayAgain, RepeatsTheQuestionInItsPlace) {
    FlowBench bench("\"yes\" enter \"Y\"");
    bench.machine.set_mode(ScreenMode::graphics_320x200);
    EXPECT_THROW(play_again(bench.game), HostStop);
    // The unfinished "Y" has not been entered, so the previous answer is still the stored one.
    EXPECT_EQ(bench.game.play_again_answer, "yes");
    EXPECT_EQ(bench.row(12), "            Play Again? y/n");
    EXPECT_EQ(bench.row(13), "Yes");  // the new answer is typed over the old one
}

// ---- Credits ----------------------------------------------------------------

TEST(FlowCredits, ShowsTheCreditLinesInTheirColours) {
    // The closing input expects a number: "abc" is refused with a request to type it again, and
    // "5" then ends the stage.
    FlowBench bench("\"abc\" enter \"5\" enter");
    bench.machine.set_mode(ScreenMode::graphics_320x200);
    bench.machine.print_line("old screen");
    bench.game.sound_switch = 1;
    EXPECT_EQ(credits_screen(bench.game), Stage::save_and_exit);
    const std::pair<int, int> colours[] = {{1, 9},  {3, 15},  {4, 15},  {7, 15},
                                           {8, 15}, {11, 14}, {12, 14}, {13, 14}};
    EXPECT_EQ(bench.row(1), "       CREDITS:");
    EXPECT_EQ(bench.row(2), "");
    EXPECT_EQ(bench.row(3), "Designed by:");
    EXPECT_EQ(bench.row(4).size(), 17u);
    EXPECT_EQ(bench.row(4)[0], ' ');
    // Joining the two rows checks both at once, as the sum is empty just when each row is.
    EXPECT_EQ(bench.row(5) + bench.row(6), "");
    EXPECT_EQ(bench.row(7), "Programmed by:");
    EXPECT_EQ(bench.row(8), bench.row(4));
    EXPECT_EQ(bench.row(9) + bench.row(10), "");
    EXPECT_EQ(bench.row(11).size(), 27u);
    // This line is exactly 40 characters and fills the row, yet the next credit line must follow
    // on row 13 without an empty row between them.
    EXPECT_EQ(bench.row(12), "        Great game makers the world over");
    EXPECT_EQ(bench.row(13).size(), 34u);
    EXPECT_EQ(bench.row(13).find_first_not_of(' '), 8u);
    EXPECT_EQ(bench.row(14), "abc");
    EXPECT_EQ(bench.row(15), "Redo from start");
    EXPECT_EQ(bench.row(16), "5");
    for (const auto& [row, colour] : colours) EXPECT_EQ(bench.row_colour(row), colour) << row;
    EXPECT_TRUE(bench.events("tune").empty());
}

TEST(FlowCredits, PlaysItsTunesWithSoundOn) {
    FlowBench bench("enter");
    bench.machine.set_mode(ScreenMode::graphics_320x200);
    credits_screen(bench.game);
    std::vector<std::string> tunes;
    for (const auto& e : bench.events("tune")) tunes.push_back(e["text"]);
    // The tunes are compared in the order played. Each of the first three holds the notes c, a and
    // b, which makes the nine tones counted below.
    EXPECT_EQ(tunes, (std::vector<std::string>{"mno3t200 cab", "mno3t200 cab", "mno3t200 cab",
                                               "mno3t200"}));
    // The last tune holds no notes: nine notes in all.
    EXPECT_EQ(bench.events("tone").size(), 9u);
}

}  // namespace
}  // namespace bkt
