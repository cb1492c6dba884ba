// A fighter's death: a spray of dots with a tone each, the spray wiped out, one
// kill for the other team, the new score and a guard time for the victim. The
// victim stays where it is and goes on bouncing.
#include <cmath>

#include "battle/battle_steps.h"

namespace bkt {

namespace {

constexpr int spray_dots = 80;
constexpr float spray_height = 12;  // dots on rows offset + 0..11
constexpr float spray_width = 17;   // dots on columns base + 0..16
constexpr float guard_updates = 20;
constexpr int red = 4;
constexpr int black = 0;

float whole_part(float value) {
    return std::floor(value);
}

void spray(Game& game, const Place& victim, float fy) {
    Machine& m = game.machine;
    for (int spray_index = 1; spray_index <= spray_dots; ++spray_index) {
        if (game.sound_on()) m.tone(40, 0.1);
        // Three random numbers per dot, in this order, with sound on or off.
        const float spray_y =
            fy + victim.spray_y_offset + whole_part(game.random.next() * spray_height);
        const float spray_x = victim.spray_x_base + whole_part(game.random.next() * spray_width);
        const float spray_pick = 1 + whole_part(game.random.next() * 3);
        const int spray_colour = spray_pick == 1 ? red : black;
        m.circle_radius_1(spray_x, spray_y, spray_colour);
    }
}

}  // namespace

void fighter_death(Game& game, const Place& victim) {
    Fighter& f = game.battle.fighter(victim.slot);
    const float fy = f.y;
    spray(game, victim, fy);
    game.machine.filled_box(victim.erase_left_x, fy - 10, victim.erase_right_x, fy + 10, 0);
    if (victim.scoring_team == 1) {
        game.battle.team_one_kills += 1;
    } else {
        game.battle.team_two_kills += 1;
    }
    show_score_line(game);
    f.guard_time = guard_updates;
    trace_death(game, victim.slot);
}

}  // namespace bkt
