#pragma once
#include <cstdint>

namespace bkt {

// Keeps the emulated PC's virtual clock in step with the wall clock: a fixed
// mapping "virtual = virtual_anchor + (wall - wall_anchor) x speed", set at the
// first look and set again when the program has fallen hopelessly behind, so
// that it then goes on at normal speed instead of racing to catch up.
class WallPacing {
  public:
    // `speed`: virtual time per wall time (a replay watched faster or slower).
    explicit WallPacing(double speed = 1) : speed_(speed) {}

    // Behind by more than this, the mapping is set afresh.
    static constexpr std::int64_t max_lag_ns = 250'000'000;

    // How far virtual time is ahead of wall time (negative: behind). Sets the
    // mapping on the first call and when virtual time lags by more than
    // max_lag_ns; it then answers 0.
    std::int64_t ahead_ns(std::int64_t virtual_ns, std::int64_t wall_ns);

    bool anchored() const { return anchored_; }
    void anchor(std::int64_t virtual_ns, std::int64_t wall_ns);

    // The virtual time that matches a wall time, and back.
    std::int64_t virtual_at(std::int64_t wall_ns) const {
        return virtual_anchor_ns_ + scaled(wall_ns - wall_anchor_ns_, speed_);
    }
    std::int64_t wall_at(std::int64_t virtual_ns) const {
        return wall_anchor_ns_ + scaled(virtual_ns - virtual_anchor_ns_, 1 / speed_);
    }
    // A virtual duration as wall time, and back.
    std::int64_t wall_duration(std::int64_t virtual_ns) const {
        return scaled(virtual_ns, 1 / speed_);
    }
    std::int64_t virtual_duration(std::int64_t wall_ns) const { return scaled(wall_ns, speed_); }

  private:
    static std::int64_t scaled(std::int64_t ns, double factor) {
        return factor == 1 ? ns : std::int64_t(double(ns) * factor);
    }

    double speed_;
    bool anchored_ = false;
    std::int64_t virtual_anchor_ns_ = 0;
    std::int64_t wall_anchor_ns_ = 0;
};

}  // namespace bkt
