#pragma once
#include <string_view>

#include "game/game.h"

namespace bkt {

// Stops the program with an error report on the current screen and on stderr:
// "<error text> in <where>", an empty line, "Hit any key to return to system";
// after a short pause it drops earlier keys, waits for one key press and ends
// the line. Returns Stage::end; the run ends with exit code 1.
Stage report_error(Game& game, std::string_view error_text, std::string_view where);

}  // namespace bkt
