#pragma once
#include <optional>
#include <vector>

#include "battle/slot_table.h"
#include "computer/bounce_forecast.h"
#include "game/battle_view.h"

namespace bkt {

// A shot as it flies: where it is, and how far it moves along x at each world
// update (its height never changes).
struct FlyingShot {
    float x = 0;
    float y = 0;
    float step_x = 0;
};

// The shots in flight of the fighters that take part on the other team from
// `target`: the ones that may hit it.
std::vector<FlyingShot> shots_at(const BattleView& view, const Place& target);

// The shot that `shooter` would fire now, from its height now.
FlyingShot shot_fired_by(const Place& shooter, float shooter_y);

// How a shot meets a fighter that keeps its bounce: the world update at which
// the hit tests would kill it (1 for the next), or nothing when it passes.
// `guard_time` is the fighter's now; it counts down by one at each update.
std::optional<int> hit_update(const FlyingShot& shot, const Place& target, Bounce bounce,
                              float guard_time);

// The updates (1 for the next) at which a shot is inside the target's window.
std::vector<int> window_crossings(const FlyingShot& shot, const Place& target);

// Whether a shot at row shot_y hits a fighter at height fighter_y, or passes
// within `slack_rows` rows of doing so.
bool within_band(float fighter_y, float shot_y, float slack_rows = 0);

// The first update at which any of `shots` would kill a fighter that keeps
// this bounce; nothing when none would.
std::optional<int> first_hit_update(const std::vector<FlyingShot>& shots, const Place& target,
                                    Bounce bounce, float guard_time);

// Whether a shot in flight kills a fighter within `updates` world updates
// (every fighter keeping its bounce) and so brings its team to the kills
// that win the match.
bool match_won_within(const BattleView& view, int updates);

}  // namespace bkt
