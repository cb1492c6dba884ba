// Shots as a player foresees them: each flies 4 pixels a world update along
// its row, and the hit tests at the end of an update kill a fighter whose
// window the shot is inside, whose rows it is within and who is not guarded.
#include "computer/shot_forecast.h"

namespace bkt {

namespace {

// The arena's sides, where shots leave.
constexpr float left_side_x = 5;
constexpr float right_side_x = 315;
// A shot hits a fighter at height fy when fy - 6 < shot y < fy + 8.
constexpr float band_above = 6;
constexpr float band_below = 8;

bool inside_window(const Place& target, float x) {
    return target.hit_left_x < x && x < target.hit_right_x;
}

// Walks the shot's flight update by update, with the target's bounce beside
// it; `visit(update, shot_x, bounce)` returns true to stop.
template <typename Visit>
void follow_flight(const FlyingShot& shot, Bounce bounce, const Visit& visit) {
    if (shot.step_x == 0) return;
    float x = shot.x;
    for (int update = 1;; ++update) {
        x += shot.step_x;
        bounce = after_world_update(bounce);
        if (visit(update, x, bounce)) return;
        if (x <= left_side_x || x >= right_side_x) return;
    }
}

}  // namespace

bool within_band(float fighter_y, float shot_y, float slack_rows) {
    return fighter_y - band_above - slack_rows < shot_y &&
           shot_y < fighter_y + band_below + slack_rows;
}

std::vector<FlyingShot> shots_at(const BattleView& view, const Place& target) {
    std::vector<FlyingShot> shots;
    for (const Place& shooter : places) {
        if (!shooter.takes_part_in.contains(view.match_mode) || shooter.team == target.team)
            continue;
        for (const Shot& shot : view.battle.fighter(shooter.slot).shots)
            if (shot.state == 'N') shots.push_back({shot.x, shot.y, shooter.shot_step_x});
    }
    return shots;
}

FlyingShot shot_fired_by(const Place& shooter, float shooter_y) {
    return {shooter.launch_x, shooter_y, shooter.shot_step_x};
}

std::optional<int> hit_update(const FlyingShot& shot, const Place& target, Bounce bounce,
                              float guard_time) {
    std::optional<int> hit;
    follow_flight(shot, bounce, [&](int update, float x, const Bounce& now) {
        const bool guarded = guard_time - float(update) > 0;
        if (inside_window(target, x) && within_band(now.y, shot.y) && !guarded) hit = update;
        return hit.has_value();
    });
    return hit;
}

std::vector<int> window_crossings(const FlyingShot& shot, const Place& target) {
    std::vector<int> crossings;
    follow_flight(shot, Bounce{}, [&](int update, float x, const Bounce& /*unused*/) {
        if (inside_window(target, x)) crossings.push_back(update);
        return false;
    });
    return crossings;
}

std::optional<int> first_hit_update(const std::vector<FlyingShot>& shots, const Place& target,
                                    Bounce bounce, float guard_time) {
    std::optional<int> first;
    for (const FlyingShot& shot : shots) {
        const std::optional<int> hit = hit_update(shot, target, bounce, guard_time);
        if (hit && (!first || *hit < *first)) first = hit;
    }
    return first;
}

bool match_won_within(const BattleView& view, int updates) {
    const float needed = float(view.kills_to_win);
    for (const Place& target : places) {
        if (!target.takes_part_in.contains(view.match_mode)) continue;
        const float kills =
            target.scoring_team == 1 ? view.battle.team_one_kills : view.battle.team_two_kills;
        if (kills + 1 != needed) continue;
        const Fighter& f = view.battle.fighter(target.slot);
        const std::optional<int> hit =
            first_hit_update(shots_at(view, target), target, bounce_of(f), f.guard_time);
        if (hit && *hit <= updates) return true;
    }
    return false;
}

}  // namespace bkt
