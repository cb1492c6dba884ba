#include "app/stage_runner.h"

namespace bkt {

namespace {
ExitCode run_loop(Game& game, Stage stage) {
    while (stage != Stage::end) stage = run_stage(game, stage);
    return game.exit_code;
}

bool saves_on_outside_stop(StopReason reason) {
    return reason == StopReason::window_closed || reason == StopReason::signal;
}
}  // namespace

bool saves_pace_on_close(const Game& game) {
    return game.settings_read && !game.calibrating && !game.error_reported;
}

ExitCode run_stages(Game& game, Stage first) {
    try {
        return run_loop(game, first);
    } catch (const HostStop& stop) {
        if (game.error_reported) return ExitCode::error_report;
        if (!saves_on_outside_stop(stop.reason)) return ExitCode::headless_stopped;
        if (!saves_pace_on_close(game)) return ExitCode::normal_end;
    }
    // The player closed the window (or the program was told to stop) after the
    // settings were read: keep the pace of this moment.
    try {
        return run_loop(game, Stage::save_and_exit);
    } catch (const HostStop&) {
        return game.error_reported ? ExitCode::error_report : ExitCode::normal_end;
    }
}

}  // namespace bkt
