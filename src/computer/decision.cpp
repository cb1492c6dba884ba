// A computer player's choice at one look, from what the battle shows: the
// fighters' heights, directions, speeds, actions and guard times and the shots
// in flight. Everything it foresees assumes the others keep their bounces.
#include "computer/decision.h"

#include <algorithm>
#include <array>
#include <vector>

#include "computer/bounce_forecast.h"
#include "computer/shot_forecast.h"
#include "computer/shot_timing.h"

namespace bkt {

namespace {

// How far ahead a player looks for a shot to line up, in world updates.
constexpr int line_up_horizon_updates = 60;
// Lining up is worth an action only when it brings the shot this much sooner.
constexpr int line_up_gain_updates = 20;
// More than any shot takes to cross the arena.
constexpr int longest_flight_updates = 80;

Press press_of(Move move) {
    return move == Move::up ? Press::up : Press::down;
}

// The move that makes the bounce faster comes first: the sooner the top-out,
// the sooner the actions come back.
std::array<Move, 2> moves_faster_first(const Bounce& bounce) {
    if (bounce.dir == 'D') return {Move::up, Move::down};
    return {Move::down, Move::up};
}

std::optional<Move> dodging_move(const std::vector<FlyingShot>& threats, const Place& me,
                                 const Bounce& bounce, float guard_time) {
    for (Move move : moves_faster_first(bounce)) {
        const Bounce moved = after_move(bounce, move);
        if (moved.speed == bounce.speed) continue;  // held at its limit: no change
        if (!first_hit_update(threats, me, moved, guard_time)) return move;
    }
    return std::nullopt;
}

struct Sight {
    std::vector<TargetInSight> targets;
    // The fewest updates a shot fired at the player now takes to reach it.
    int quickest_flight_updates = longest_flight_updates;
};

Sight sight_of(const BattleView& view, const Place& me) {
    Sight sight;
    for (const Place& p : places) {
        if (!p.takes_part_in.contains(view.match_mode) || p.team == me.team) continue;
        const Fighter& f = view.battle.fighter(p.slot);
        sight.targets.push_back({&p, bounce_of(f), f.guard_time});
        const std::vector<int> crossings = window_crossings(shot_fired_by(p, f.y), me);
        if (!crossings.empty())
            sight.quickest_flight_updates = std::min(sight.quickest_flight_updates, crossings[0]);
    }
    return sight;
}

bool has_free_shot(const Fighter& f) {
    return f.shot(1).state == 'F' || f.shot(2).state == 'F';
}

// Actions the player may spend on shots with `top_out_updates` to its next
// top-out: it keeps some for dodging unless the top-out refills them before a
// shot fired at it could arrive.
int spare_actions(float actions_left, int top_out_updates, const LevelRules& rules,
                  const Sight& sight) {
    const bool refill_first = top_out_updates <= sight.quickest_flight_updates;
    return int(actions_left) - (refill_first ? 0 : rules.actions_kept);
}

// A speed change that brings a lined-up shot much sooner, and leaves an action
// to fire it with then.
std::optional<Move> lining_up_move(const Place& me, const Bounce& bounce, const Sight& sight,
                                   const LevelRules& rules) {
    const std::optional<int> as_it_is =
        soonest_shot(me, bounce, sight.targets, line_up_horizon_updates);
    std::optional<Move> best;
    std::optional<int> best_at = as_it_is;
    for (Move move : moves_faster_first(bounce)) {
        const Bounce moved = after_move(bounce, move);
        if (moved.speed == bounce.speed) continue;
        const std::optional<int> at =
            soonest_shot(me, moved, sight.targets, line_up_horizon_updates);
        // The shot needs a later look than this one, which presses the move.
        if (!at || *at < 1) continue;
        if (spare_actions(1, updates_to_top_out(moved) - *at, rules, sight) < 1) continue;
        if (best_at && *at + line_up_gain_updates > *best_at) continue;
        best = move;
        best_at = at;
    }
    return best;
}

}  // namespace

Press decide(const BattleView& view, const Place& me, const LevelRules& rules, PlayerDice& dice) {
    const Fighter& f = view.battle.fighter(me.slot);
    // Without actions left the fighter's keys do nothing until its top-out.
    if (f.actions_left <= 0) return Press::none;
    const Bounce bounce = bounce_of(f);

    const std::vector<FlyingShot> threats = shots_at(view, me);
    if (first_hit_update(threats, me, bounce, f.guard_time) && dice.comes_up(rules.dodge_chance)) {
        if (const std::optional<Move> move = dodging_move(threats, me, bounce, f.guard_time))
            return press_of(*move);
    }

    const Sight sight = sight_of(view, me);
    if (has_free_shot(f)) {
        const int spare = spare_actions(f.actions_left, updates_to_top_out(bounce), rules, sight);
        const bool aims = rules.aim_slack_rows >= 0;
        if (spare > 0 && aims &&
            soonest_shot(me, bounce, sight.targets, 0, rules.aim_slack_rows) == 0)
            return Press::fire;
        if (spare > 0 && dice.comes_up(rules.wild_fire_chance)) return Press::fire;
        if (rules.lines_up_shots && f.actions_left >= 2) {
            if (const std::optional<Move> move = lining_up_move(me, bounce, sight, rules))
                return press_of(*move);
        }
    }

    if (dice.comes_up(rules.fidget_chance)) return dice.roll() < 0.5 ? Press::up : Press::down;
    return Press::none;
}

}  // namespace bkt
