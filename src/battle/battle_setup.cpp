// Battle set-up: a fresh state for the chosen match mode, the opening screen and
// the wait for Enter.
#include <array>
#include <cmath>

#include "battle/battle_stages.h"
#include "battle/battle_steps.h"

namespace bkt {

namespace {

// Starting heights: the whole part of r x span, plus base.
struct StartHeight {
    float span;
    float base;
};
constexpr std::array<StartHeight, 4> start_heights = {{
    {95, 25},  // fighter 1: 25..119
    {95, 25},  // fighter 2
    {95, 25},  // fighter 3
    {85, 35},  // fighter 4: 35..119
}};

void place_fighters(Game& game) {
    // Four random numbers, in slot order, whatever the match mode.
    for (int slot = 1; slot <= 4; ++slot) {
        Fighter& f = game.battle.fighter(slot);
        const StartHeight& h = start_heights[std::size_t(slot - 1)];
        f.y = std::floor(game.random.next() * h.span) + h.base;
        for (Shot& shot : f.shots) shot.y = shot.x = 0;
    }
}

void reset_fighters(Game& game) {
    for (Fighter& f : game.battle.fighters) {
        f.bounce_dir = 'D';
        f.bounce_speed = 2;
        for (Shot& shot : f.shots) shot.state = 'F';
        f.actions_left = 2;
        f.guard_time = 0;
        f.move_request = 0;
        f.fire_request = 0;
    }
}

void print_labels(Game& game) {
    for (const Place& p : places) {
        if (!p.takes_part_in.contains(mode_number(game))) continue;
        game.machine.locate(22, p.label_column);
        game.machine.print_line("A:");
    }
}

}  // namespace

Stage battle_setup(Game& game) {
    Machine& m = game.machine;
    game.battle.team_two_kills = 0;
    game.battle.team_one_kills = 0;
    // White stays the text colour for the whole battle, so every figure starts white.
    m.set_text_colour(15);
    m.clear_screen();
    show_score_line(game);
    place_fighters(game);
    reset_fighters(game);
    print_labels(game);
    m.locate(10, 15);
    m.print_line("BATTLE START!");
    m.locate(11, 14);
    m.print_line(" Push Enter");
    game.battle.start_reply = m.read_line_number("");
    // Wipes the message and the typed line; the first pass draws the arena.
    m.filled_box(0, 45, 220, 150, 0);
    return Stage::frame_loop;
}

}  // namespace bkt
