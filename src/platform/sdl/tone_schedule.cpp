/*
 * Gives each tone its range of samples. A tone keeps its event-time distance from the previous
 * start if that stays near its wall-clock position; otherwise the wall clock places it.
 */
#include "platform/sdl/tone_schedule.h"

#include <algorithm>

namespace bkt {

namespace {
constexpr std::int64_t ns_per_second = 1'000'000'000;
}

std::int64_t ToneSchedule::samples_for(std::int64_t duration_ns) const {
    return duration_ns * sample_rate_hz_ / ns_per_second;
}

SampledTone ToneSchedule::place(const ToneEvent& event, std::int64_t wall_start_sample,
                                std::int64_t first_free_sample) {
    std::int64_t start = wall_start_sample;
    if (has_last_ && event.start_ns >= last_start_ns_) {
        // At 48 kHz a tone 2.5 ms after the last one starts exactly 120 samples later, despite
        // wall-clock jitter.
        const std::int64_t chained =
            last_start_sample_ + samples_for(event.start_ns - last_start_ns_);
        if (std::abs(chained - wall_start_sample) <= samples_for(max_chain_drift_ns))
            start = chained;
    }
    if (has_last_) start = std::max(start, last_end_sample_);
    start = std::max(start, first_free_sample);
    // The end follows the final start, so a delayed tone keeps its length.
    const SampledTone tone{start, start + samples_for(event.sounding_ns), event.frequency_hz};
    has_last_ = true;
    last_start_ns_ = event.start_ns;
    last_start_sample_ = tone.start_sample;
    last_end_sample_ = tone.end_sample;
    return tone;
}

}  // namespace bkt
