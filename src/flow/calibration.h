#pragma once
#include "game/game.h"

namespace bkt {

enum class CalibrationEnd { calibrated, escaped };

// Measures the pace for this machine: counts the passes of a print-and-poll
// loop that fit into one second (18 ticks) and sets `pace` to nine tenths of the
// count. Esc ends it early, with `pace` untouched.
CalibrationEnd run_calibration(Game& game);

}  // namespace bkt
