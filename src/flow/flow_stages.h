#pragma once
#include "game/game.h"

namespace bkt {

// Game flow: everything outside the fight. Each returns the next stage.
Stage start_up(Game& game);
Stage title_screen(Game& game);
Stage setup_menu(Game& game);
Stage winner_banner(Game& game);
Stage play_again(Game& game);
Stage credits_screen(Game& game);
Stage save_and_exit(Game& game);

}  // namespace bkt
