// How a run ends when it is stopped from outside: a closed window or a signal
// saves only once the settings have been read and no calibration is running;
// a headless run that runs out of script ends with 3, or 1 over an error report.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/input_script.h"
#include "app/script_player.h"
#include "app/stage_runner.h"
#include "game/game.h"
#include "machine/machine.h"
#include "platform/disk_file_store.h"
#include "test_host.h"

namespace bkt {
namespace {

namespace fs = std::filesystem;

// Plays a script, and the player closes the window at `close_at_ns`.
class ClosingHost final : public Host {
  public:
    ClosingHost(const std::string& script, std::int64_t close_at_ns)
        : player_(parse_input_script(script).script), close_at_ns_(close_at_ns) {}

    // The closing time is tested before the script delivers anything, so a key due at or after it
    // does not reach the game. The wake time 1 ms ahead keeps the stop close to close_at_ns_.
    void on_clock(Machine& machine) override {
        if (machine.now_ns() >= close_at_ns_) throw HostStop{StopReason::window_closed};
        player_.deliver_due(machine);
        machine.set_host_wake_ns(machine.now_ns() + 1'000'000);
    }
    void wait_for_key(Machine& machine) override {
        // Machine time jumps from one script entry to the next. With none left, or the next one
        // due at or after the close, it jumps to the close and stops there. The loop tests the
        // buffer again after each delivery, as only a key in it ends the wait.
        while (machine.key_buffer().empty()) {
            const std::int64_t next = player_.next_time_ns().value_or(close_at_ns_);
            if (next >= close_at_ns_) {
                machine.advance_idle_to(close_at_ns_);
                throw HostStop{StopReason::window_closed};
            }
            machine.advance_idle_to(next);
            player_.deliver_due(machine);
        }
    }

  private:
    ScriptPlayer player_;
    std::int64_t close_at_ns_;
};

// A save writes the bare number, so the word "kept" behind the number in a case's settings works
// as a marker: if it is still there after the run, the file was not written.
struct OutsideStop {
    const char* name;
    const char* settings;
    const char* script;
    std::int64_t close_at_ms;
    ExitCode exit_code;
    const char* settings_after;
};

// GoogleTest finds this function by argument-dependent lookup and prints the case's name instead
// of the raw bytes of the struct.
void PrintTo(const OutsideStop& c, std::ostream* out) {
    *out << c.name;
}

class StageRunnerOutsideStop : public ::testing::TestWithParam<OutsideStop> {};

TEST_P(StageRunnerOutsideStop, SavesOnlyWhenItMay) {
    const OutsideStop& c = GetParam();
    // The case name gives each case its own folder. It is cleared first because a run that was
    // broken off leaves its folder behind.
    const fs::path dir = fs::temp_directory_path() / ("bkt-stage-runner-" + std::string(c.name));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path settings = dir / "BKTSav.dat";
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the game reads it.
    std::ofstream(settings, std::ios::binary) << c.settings;

    // Locals are destroyed in reverse order, so the host and the trace outlive the machine, and
    // the machine outlives the game.
    ClosingHost host(c.script, c.close_at_ms * 1'000'000);
    Trace trace;
    Machine machine(host, trace);
    Game game(machine);
    game.settings_path = settings;
    game.file_store = std::make_unique<DiskFileStore>();
    game.fixed_seed = 1;
    EXPECT_EQ(run_stages(game), c.exit_code);

    std::ifstream in(settings, std::ios::binary);
    std::ostringstream after;
    after << in.rdbuf();
    EXPECT_EQ(after.str(), c.settings_after);
    fs::remove_all(dir);
}

// In the first two rows the marker survives: the stop at 500 ms comes before the settings are
// read, or while a pace of 0 has a calibration running. At the title, 12.5 is saved without the
// marker. In the last row the calibration has finished by 4000 ms, and its 163.8 replaces the 0.
INSTANTIATE_TEST_SUITE_P(
    Table, StageRunnerOutsideStop,
    ::testing::Values(OutsideStop{"at_the_sound_question", "12.5 kept\r\n", "", 500,
                                  ExitCode::normal_end, "12.5 kept\r\n"},
                      OutsideStop{"during_the_calibration", "0 kept\r\n", R"("n" enter)", 500,
                                  ExitCode::normal_end, "0 kept\r\n"},
                      OutsideStop{"at_the_title", "12.5 kept\r\n", R"("n" enter)", 3000,
                                  ExitCode::normal_end, "12.5\r\n"},
                      OutsideStop{"after_calibrating", "0\r\n", R"("n" enter)", 4000,
                                  ExitCode::normal_end, "163.8\r\n"}),
    [](const ::testing::TestParamInfo<OutsideStop>& info) { return std::string(info.param.name); });

TEST(StageRunner, AHeadlessRunOutOfScriptEndsWithThreeOrOneOverAnErrorReport) {
    const fs::path dir = fs::temp_directory_path() / "bkt-stage-runner-exhausted";
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const bool file_exists : {true, false}) {
        if (file_exists)
            std::ofstream(dir / "BKTSav.dat", std::ios::binary) << "12.5\r\n";
        else
            fs::remove(dir / "BKTSav.dat");
        testing::TestHost host;  // never gives a key
        Trace trace;
        Machine machine(host, trace);
        Game game(machine);
        game.settings_path = dir / "BKTSav.dat";
        game.file_store = std::make_unique<DiskFileStore>();
        // The host delivers nothing, so the two keys are put in the buffer beforehand. Once they
        // are used up, the next wait for a key throws script_exhausted.
        machine.key_buffer().push("n");
        machine.key_buffer().push(keys::enter);
        // Both passes get the same keys and differ only in the settings file; without it the run
        // ends over an error report, which decides the exit code.
        EXPECT_EQ(run_stages(game),
                  file_exists ? ExitCode::headless_stopped : ExitCode::error_report);
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace bkt
