#pragma once
#include "game/game.h"

namespace bkt {

// Runs one stage and returns the next. Stage::end stops the loop.
Stage run_stage(Game& game, Stage stage);

// The stage loop: runs stages from `first` until Stage::end and returns the exit
// code. A host stop (window closed, signal, headless script exhausted or time
// limit) ends the run: after the settings were read and outside the
// calibration, a closed window or a signal still saves through save_and_exit.
ExitCode run_stages(Game& game, Stage first = Stage::start_up);

// Whether a closed window would now save the pace: the settings have been
// read, no calibration runs and no error report is on screen.
bool saves_pace_on_close(const Game& game);

}  // namespace bkt
