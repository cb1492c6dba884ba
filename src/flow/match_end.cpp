// The end of a match: the winner banner over the last battle picture, then
// "Play Again? y/n" until the answer is exactly "y" or "n".
#include "flow/flow_stages.h"

namespace bkt {

namespace {
constexpr std::string_view winner_tune = "MN t250 L4 abba";
}

Stage winner_banner(Game& game) {
    Machine& machine = game.machine;
    machine.locate(10, 12);
    machine.print_line(game.winning_team == 2 ? "TEAM TWO WINS!" : "TEAM ONE WINS!");
    if (game.sound_on()) machine.play_tune(winner_tune);
    machine.read_line_text("");  // holds the banner until Enter; the text is not kept
    return Stage::play_again;
}

Stage play_again(Game& game) {
    Machine& machine = game.machine;
    for (;;) {
        machine.locate(12, 13);
        machine.print_line("Play Again? y/n");
        game.play_again_answer = machine.read_line_text("");
        if (game.play_again_answer == "y") return Stage::setup_menu;
        if (game.play_again_answer == "n") return Stage::credits_screen;
    }
}

}  // namespace bkt
