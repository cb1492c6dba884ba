// The up and down actions: a tone, an arrow beside the fighter, one action used,
// and the bounce one step faster or slower. The fighter itself moves only in the
// world update.
#include <string_view>

#include "battle/battle_steps.h"

namespace bkt {

namespace {

constexpr std::string_view arrow_down_figure = "C14 H2F2U3D3E2 ";  // drawn above, points down
constexpr std::string_view arrow_up_figure = "C14 F2H2D3U3G2 ";    // drawn below, points up
constexpr float arrow_gap_y = 8;
constexpr float slowest_speed = 1;
constexpr float fastest_speed = 3;

// `speeds_up_when` is the direction in which this action makes the bounce faster;
// in the other direction it makes it slower.
void bounce_action(Game& game, int slot, char speeds_up_when, float arrow_y_offset,
                   std::string_view arrow_figure) {
    Fighter& f = game.battle.fighter(slot);
    f.move_request = 0;
    if (game.sound_on()) game.machine.tone(50, 0.5);
    // Slot 4 stands nowhere in match modes 1 and 2, so it draws no arrow there.
    if (const Place* p = place_of(slot, mode_number(game))) {
        game.machine.pen_at(p->arrow_x, f.y + arrow_y_offset);
        game.machine.draw_figure(arrow_figure);
    }
    f.actions_left -= 1;
    const char slows_when = speeds_up_when == 'D' ? 'U' : 'D';
    if (f.bounce_dir == speeds_up_when) f.bounce_speed += 1;
    if (f.bounce_dir == slows_when) f.bounce_speed -= 1;
    if (f.bounce_speed >= fastest_speed) f.bounce_speed = fastest_speed;
    if (f.bounce_speed < slowest_speed) f.bounce_speed = slowest_speed;
}

}  // namespace

void up_action(Game& game, int slot) {
    trace_action(game, slot, "up");
    bounce_action(game, slot, 'D', -arrow_gap_y, arrow_down_figure);
}

void down_action(Game& game, int slot) {
    trace_action(game, slot, "down");
    bounce_action(game, slot, 'U', +arrow_gap_y, arrow_up_figure);
}

}  // namespace bkt
