#pragma once
#include "game/game.h"

namespace bkt {

// The battle: set-up for the chosen match mode, then the frame loop until the
// match is won (winner_banner), reset (setup_menu) or left (save_and_exit).
Stage battle_setup(Game& game);
Stage frame_loop(Game& game);

}  // namespace bkt
