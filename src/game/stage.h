#pragma once
#include <string_view>

namespace bkt {

// The stages of the game. Each stage function returns the next one; a single loop
// runs them, so no stage calls another and no call chain outlives a stage.
enum class Stage {
    start_up,
    title_screen,
    setup_menu,
    battle_setup,
    frame_loop,
    winner_banner,
    play_again,
    credits_screen,
    save_and_exit,
    end,
};

std::string_view stage_name(Stage stage);

}  // namespace bkt
