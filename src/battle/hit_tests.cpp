// The victory check and the hit tests: which shot kills which fighter, and
// when a team has won.
#include <array>

#include "battle/battle_steps.h"

namespace bkt {

namespace {

struct HitTest {
    int shooter_slot;
    int shot;  // 1 or 2
    PlaceId victim;
    ModeSet made_in;
};

// Made in this order; the first hit found ends the tests. No test pits two
// fighters of the same team against each other.
constexpr std::array<HitTest, 20> hit_test_table = {{
    {1, 1, PlaceId::fighter_2, ModeSet::all()},
    {1, 2, PlaceId::fighter_2, ModeSet::all()},
    {1, 1, PlaceId::fighter_3, ModeSet::from(2)},
    {1, 2, PlaceId::fighter_3, ModeSet::from(2)},
    {1, 1, PlaceId::fighter_4_right, ModeSet::only(4)},
    {1, 2, PlaceId::fighter_4_right, ModeSet::only(4)},
    {2, 1, PlaceId::fighter_1, ModeSet::all()},
    {2, 2, PlaceId::fighter_1, ModeSet::all()},
    {2, 1, PlaceId::fighter_4_left, ModeSet::only(3)},
    {2, 2, PlaceId::fighter_4_left, ModeSet::only(3)},
    {3, 1, PlaceId::fighter_1, ModeSet::all()},
    {3, 2, PlaceId::fighter_1, ModeSet::all()},
    {3, 1, PlaceId::fighter_4_left, ModeSet::only(3)},
    {3, 2, PlaceId::fighter_4_left, ModeSet::only(3)},
    {4, 1, PlaceId::fighter_2, ModeSet::only(3)},
    {4, 2, PlaceId::fighter_2, ModeSet::only(3)},
    {4, 1, PlaceId::fighter_1, ModeSet::only(4)},
    {4, 2, PlaceId::fighter_1, ModeSet::only(4)},
    // Fighter 4's shots reach fighter 3 only from the left, in match mode 3.
    {4, 1, PlaceId::fighter_3, ModeSet::all()},
    {4, 2, PlaceId::fighter_3, ModeSet::all()},
}};

}  // namespace

int victory_check(const Game& game) {
    const float needed = float(game.kills_to_win);
    if (game.battle.team_two_kills == needed) return 2;
    if (game.battle.team_one_kills == needed) return 1;
    return 0;
}

bool shot_hits(const Game& game, const Place& victim, float shot_x, float shot_y) {
    // Every bound is excluded. A shot's state is not looked at: a free shot rests
    // at (0, 0), outside every window.
    const Fighter& f = game.battle.fighter(victim.slot);
    return f.y - 6 < shot_y && shot_y < f.y + 8 && victim.hit_left_x < shot_x &&
           shot_x < victim.hit_right_x && f.guard_time <= 0;
}

bool hit_tests(Game& game) {
    for (const HitTest& test : hit_test_table) {
        if (!test.made_in.contains(mode_number(game))) continue;
        const Shot& shot = game.battle.fighter(test.shooter_slot).shot(test.shot);
        const Place& victim = place(test.victim);
        if (!shot_hits(game, victim, shot.x, shot.y)) continue;
        fighter_death(game, victim);
        return true;
    }
    return false;
}

}  // namespace bkt
