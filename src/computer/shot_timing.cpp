// When to fire: a shot keeps the row it was fired from and crosses a target's
// window at fixed updates after its launch, so the shooter's heights ahead and
// each target's, side by side, show when a shot would meet its target.
#include "computer/shot_timing.h"

#include "computer/shot_forecast.h"

namespace bkt {

std::optional<int> soonest_shot(const Place& shooter, Bounce shooter_bounce,
                                const std::vector<TargetInSight>& targets, int horizon,
                                float slack_rows) {
    if (horizon < 0) return std::nullopt;
    // mine[j]: the shooter's height after j updates (mine[0] is now).
    std::vector<float> mine = heights_ahead(shooter_bounce, horizon);
    mine.insert(mine.begin(), shooter_bounce.y);
    std::optional<int> soonest;
    for (const TargetInSight& target : targets) {
        const std::vector<int> crossings =
            window_crossings(shot_fired_by(shooter, shooter_bounce.y), *target.place);
        if (crossings.empty()) continue;
        const std::vector<float> theirs = heights_ahead(target.bounce, horizon + crossings.back());
        for (int j = 0; j <= horizon && (!soonest || j < *soonest); ++j) {
            for (int k : crossings) {
                const int arrival = j + k;
                const bool guarded = target.guard_time - float(arrival) > 0;
                if (!guarded && within_band(theirs[std::size_t(arrival - 1)], mine[std::size_t(j)],
                                            slack_rows)) {
                    soonest = j;
                    break;
                }
            }
        }
    }
    return soonest;
}

}  // namespace bkt
