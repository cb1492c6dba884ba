/*
 * Prints both teams' kill counts, team one first.
 */
#include "battle/battle_steps.h"

namespace bkt {

void show_score_line(Game& game) {
    Machine& m = game.machine;
    // Fixed position, so each score lands where the last stood.
    m.locate(2, 16);
    m.print_number(game.battle.team_one_kills);
    m.print("/");
    m.print_number(game.battle.team_two_kills);
    m.end_line();
}

}  // namespace bkt
