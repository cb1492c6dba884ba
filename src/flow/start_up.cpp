// The program's first stage: the notice, the sound question, the pace from the
// settings file (measured when it holds 0), then the 640x480 screen and the
// random seed for the title.
#include <cstdint>
#include <cstring>
#include <string>

#include "flow/calibration.h"
#include "flow/error_report.h"
#include "flow/flow_stages.h"
#include "flow/settings_file.h"

namespace bkt {

namespace {

void trace_settings_read(Game& game) {
    game.machine.trace_event("settings", [&](JsonWriter& w) {
        w.field("op", "read");
        w.field("pace", game.pace);
    });
}

std::uint64_t random_seed(const Game& game) {
    if (game.fixed_seed) return *game.fixed_seed;
    // The bits of the time of day, as they are.
    const double seconds = game.machine.time_of_day_seconds();
    std::uint64_t bits = 0;
    static_assert(sizeof bits == sizeof seconds);
    std::memcpy(&bits, &seconds, sizeof bits);
    return bits;
}

}  // namespace

Stage start_up(Game& game) {
    Machine& machine = game.machine;
    machine.print_line("Please ensure this is running in FULL SCREEN mode, thank you.");
    if (machine.read_line_text("Sound? y/n") == "n") game.sound_switch = 1;

    const SettingsRead settings = read_settings(*game.file_store, game.settings_path);
    if (!settings.error.empty())
        return report_error(game, settings.error,
                            "start-up, reading " + game.settings_path.string());
    game.pace = settings.pace;
    game.settings_read = true;
    trace_settings_read(game);

    if (game.pace == 0 && run_calibration(game) == CalibrationEnd::escaped) {
        game.exit_code = ExitCode::normal_end;
        return Stage::end;
    }

    machine.set_mode(ScreenMode::graphics_640x480);
    machine.clear_screen();
    const std::uint64_t seed = random_seed(game);
    game.random.seed(seed);
    if (game.on_seeded) game.on_seeded(seed);
    return Stage::title_screen;
}

}  // namespace bkt
