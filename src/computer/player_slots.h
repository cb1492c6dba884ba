#pragma once
#include "battle/slot_table.h"

namespace bkt {

// The players as the battle names them: in each match mode 1P, 2P, ... count
// the fighters that take part from left to right across the screen.
inline constexpr int most_players = 4;

// Where player `player` (1 for 1P) stands in `match_mode`; nullptr when the
// mode has no such player (4P in match mode 2, say).
const Place* place_of_player(int player, int match_mode);

}  // namespace bkt
