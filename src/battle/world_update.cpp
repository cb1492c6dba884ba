// The world update: one step of time for the whole battle, run once every
// `pace` frame-loop passes. All motion happens here.
#include <array>

#include "battle/battle_steps.h"

namespace bkt {

namespace {

constexpr float bottom_turn_y = 150;  // at or below this row a fighter turns upward
constexpr float top_out_y = 19;       // at or above this row a fighter tops out
constexpr float top_y = 20;           // where a fighter that topped out is put back
constexpr float actions_per_bounce = 2;
constexpr float pip_top_y = 170;
constexpr float pip_bottom_y = 175;

// Whose shots fly, at their place's step, in which match modes. Fighter 3's
// shots move in every mode, also where fighter 3 takes no part.
struct ShotMotion {
    PlaceId place;
    ModeSet moves_in;
};

constexpr std::array<ShotMotion, 5> shot_motion_table = {{
    {PlaceId::fighter_2, ModeSet::all()},
    {PlaceId::fighter_1, ModeSet::all()},
    {PlaceId::fighter_3, ModeSet::all()},
    {PlaceId::fighter_4_left, ModeSet::only(3)},
    {PlaceId::fighter_4_right, ModeSet::only(4)},
}};

// Fighters move in this order, all four in every match mode.
constexpr std::array<int, 4> move_order = {2, 1, 3, 4};

void count_down_guard_times(Game& game) {
    for (Fighter& f : game.battle.fighters) f.guard_time -= 1;  // no lower bound
}

void move_fighters(Game& game) {
    for (int slot : move_order) {
        Fighter& f = game.battle.fighter(slot);
        if (f.bounce_dir == 'U') f.y -= f.bounce_speed;
        if (f.bounce_dir == 'D') f.y += f.bounce_speed;
    }
}

void move_shots(Game& game) {
    for (const ShotMotion& motion : shot_motion_table) {
        if (!motion.moves_in.contains(mode_number(game))) continue;
        const Place& p = place(motion.place);
        for (Shot& shot : game.battle.fighter(p.slot).shots)
            if (shot.state == 'N') shot.x += p.shot_step_x;
    }
}

void draw_pace_bar(Game& game) {
    const float end_x = 5 + game.pace;
    game.machine.line(5, 3, end_x, 3, 15);
    game.machine.line(end_x, 3, end_x, 3, 0);
}

void draw_action_pips(Game& game) {
    Machine& m = game.machine;
    for (const Place& p : places) {
        if (!p.takes_part_in.contains(mode_number(game))) continue;
        const float left = float(p.pip_left_x);
        const float actions = game.battle.fighter(p.slot).actions_left;
        if (actions == 2) {
            m.filled_box(left, pip_top_y, left + 3, pip_bottom_y, 14);
            m.filled_box(left + 6, pip_top_y, left + 9, pip_bottom_y, 14);
        } else if (actions == 1) {
            m.filled_box(left, pip_top_y, left + 3, pip_bottom_y, 14);
            m.filled_box(left + 6, pip_top_y, left + 9, pip_bottom_y, 0);
        } else if (actions == 0) {
            m.filled_box(left, pip_top_y, left + 9, pip_bottom_y, 0);
        }
    }
}

void turn_fighters(Game& game) {
    for (Fighter& f : game.battle.fighters) {
        if (f.y >= bottom_turn_y) f.bounce_dir = 'U';
        if (f.y <= top_out_y) {
            f.actions_left = actions_per_bounce;
            f.bounce_dir = 'D';
            f.y = top_y;
            f.fire_request = 0;
            f.move_request = 0;
        }
    }
}

}  // namespace

WorldUpdateResult world_update(Game& game) {
    game.battle.pass_count = 0;
    game.machine.box_outline(5, 5, 315, 160, 15);
    switch (victory_check(game)) {
        case 1:
            return WorldUpdateResult::team_one_won;
        case 2:
            return WorldUpdateResult::team_two_won;
        default:
            break;
    }
    count_down_guard_times(game);
    move_fighters(game);
    move_shots(game);
    draw_pace_bar(game);
    draw_action_pips(game);
    turn_fighters(game);
    const bool died = hit_tests(game);
    trace_world_update(game, died);
    if (game.on_world_update)
        game.on_world_update(BattleView{game.battle, mode_number(game), game.kills_to_win});
    return died ? WorldUpdateResult::death : WorldUpdateResult::finished;
}

}  // namespace bkt
