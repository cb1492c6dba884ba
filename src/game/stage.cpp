/*
 * Gives each stage's name as text, spelled like its enumerator, through a switch over the whole
 * enum.
 */
#include "game/stage.h"

namespace bkt {

std::string_view stage_name(Stage stage) {
    switch (stage) {
        case Stage::start_up:
            return "start_up";
        case Stage::title_screen:
            return "title_screen";
        case Stage::setup_menu:
            return "setup_menu";
        case Stage::battle_setup:
            return "battle_setup";
        case Stage::frame_loop:
            return "frame_loop";
        case Stage::winner_banner:
            return "winner_banner";
        case Stage::play_again:
            return "play_again";
        case Stage::credits_screen:
            return "credits_screen";
        case Stage::save_and_exit:
            return "save_and_exit";
        case Stage::end:
            return "end";
    }
    // Reached only by a value outside the enumerators, such as Stage(10); having no default case
    // lets a compiler warn when a new stage is not named.
    return "?";
}

}  // namespace bkt
