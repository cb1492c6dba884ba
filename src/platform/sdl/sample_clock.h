#pragma once
#include <cstdint>

namespace bkt {

// Maps wall time to the audio device's sample positions. The device asks for
// samples in blocks; each request says "samples from `position` on are being
// made now". The clock keeps a smoothed estimate of when the block started (the
// requests come with a little jitter) and schedules a tone a fixed latency
// later, so that its samples are not yet made when it is queued.
class SampleClock {
  public:
    // A request this far from where the estimate expected it starts afresh
    // (the device stalled or just began).
    static constexpr std::int64_t resync_ns = 50'000'000;

    SampleClock(int sample_rate_hz, std::int64_t latency_samples, std::int64_t start_wall_ns)
        : sample_rate_hz_(sample_rate_hz),
          latency_samples_(latency_samples),
          anchor_wall_ns_(start_wall_ns) {}

    void on_request(std::int64_t position, std::int64_t wall_ns);

    // The sample position at which something due at wall_ns is to be heard.
    std::int64_t sample_at(std::int64_t wall_ns) const;
    // When, by the estimate, the samples from `position` on are being made.
    std::int64_t wall_at(std::int64_t position) const;

    std::int64_t samples_for(std::int64_t duration_ns) const;

  private:
    int sample_rate_hz_;
    std::int64_t latency_samples_;
    std::int64_t anchor_position_ = 0;
    std::int64_t anchor_wall_ns_;
};

}  // namespace bkt
