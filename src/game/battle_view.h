#pragma once
#include <cstdint>

#include "game/battle_state.h"

namespace bkt {

// The battle as the players see it at the end of a world update: the fighters'
// heights, directions, speeds, actions left and guard times, the shots in
// flight and the kills. Read-only: whoever looks (the runner's computer
// players) never changes the game through it.
struct BattleView {
    const BattleState& battle;
    int match_mode = 0;  // 1 to 4
    std::int16_t kills_to_win = 0;
};

}  // namespace bkt
