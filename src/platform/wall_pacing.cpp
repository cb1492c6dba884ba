#include "platform/wall_pacing.h"

namespace bkt {

void WallPacing::anchor(std::int64_t virtual_ns, std::int64_t wall_ns) {
    anchored_ = true;
    virtual_anchor_ns_ = virtual_ns;
    wall_anchor_ns_ = wall_ns;
}

std::int64_t WallPacing::ahead_ns(std::int64_t virtual_ns, std::int64_t wall_ns) {
    if (!anchored_) {
        anchor(virtual_ns, wall_ns);
        return 0;
    }
    const std::int64_t ahead = virtual_ns - virtual_at(wall_ns);
    if (ahead < -max_lag_ns) {
        anchor(virtual_ns, wall_ns);
        return 0;
    }
    return ahead;
}

}  // namespace bkt
