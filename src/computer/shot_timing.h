#pragma once
#include <optional>
#include <vector>

#include "battle/slot_table.h"
#include "computer/bounce_forecast.h"

namespace bkt {

// A fighter on the other team as a shooter sees it.
struct TargetInSight {
    const Place* place;
    Bounce bounce;
    float guard_time;
};

// The timing of a shot: the soonest world update from now (0: right after
// this one, 1: after the next, ...) up to `horizon` after which a shot fired
// by `shooter`, bouncing so, would hit one of the targets if they keep their
// bounces, or pass within `slack_rows` of it; nothing when none would.
std::optional<int> soonest_shot(const Place& shooter, Bounce shooter_bounce,
                                const std::vector<TargetInSight>& targets, int horizon,
                                float slack_rows = 0);

}  // namespace bkt
