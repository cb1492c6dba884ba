/*
 * Converts between wall time and audio sample positions around one anchor: a position and the wall
 * time it is estimated to be made at. Each device request moves the anchor, and both conversions
 * read it.
 */
#include "platform/sdl/sample_clock.h"

namespace bkt {

namespace {
constexpr std::int64_t ns_per_second = 1'000'000'000;
// How much of each request's deviation from the expected time is taken over.
constexpr std::int64_t smoothing_divisor = 8;
}  // namespace

std::int64_t SampleClock::samples_for(std::int64_t duration_ns) const {
    return duration_ns * sample_rate_hz_ / ns_per_second;
}

void SampleClock::on_request(std::int64_t position, std::int64_t wall_ns) {
    // Uses the old anchor, so it must run before anchor_position_ changes.
    const std::int64_t expected_wall_ns = wall_at(position);
    const std::int64_t deviation_ns = wall_ns - expected_wall_ns;
    anchor_position_ = position;
    // A request 8 ms late moves the estimate by 1 ms; one 60 ms late replaces it.
    if (deviation_ns > resync_ns || deviation_ns < -resync_ns)
        anchor_wall_ns_ = wall_ns;
    else
        anchor_wall_ns_ = expected_wall_ns + deviation_ns / smoothing_divisor;
}

std::int64_t SampleClock::wall_at(std::int64_t position) const {
    return anchor_wall_ns_ + (position - anchor_position_) * ns_per_second / sample_rate_hz_;
}

std::int64_t SampleClock::sample_at(std::int64_t wall_ns) const {
    return anchor_position_ + samples_for(wall_ns - anchor_wall_ns_) + latency_samples_;
}

}  // namespace bkt
