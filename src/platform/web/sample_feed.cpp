/*
 * Renders tones into blocks of samples placed on the output's clock. add_tone converts a delay to
 * a mixer position, and next_block first catches up with the output, then tops the queue up to the
 * full lead. Both clocks meet in origin_sample_, so it must change whenever the mixer is replaced.
 */
#include "platform/web/sample_feed.h"

#include <algorithm>

namespace bkt {

namespace {
constexpr std::int64_t ns_per_second = 1'000'000'000;
constexpr std::int64_t lead_ms = 60;
constexpr std::int64_t refill_ms = 40;
constexpr std::int16_t amplitude = 5000;  // as loud as the desktop's tones
// A stall longer than this starts the feed afresh instead of rendering the gap.
constexpr std::int64_t max_gap_seconds = 1;

std::int64_t samples_for_ns(std::int64_t duration_ns, int rate_hz) {
    return duration_ns * rate_hz / ns_per_second;
}
}  // namespace

// At 48000 Hz the lead is 2880 samples and the refill mark 1920.
SampleFeed::SampleFeed(int sample_rate_hz, std::int64_t now_sample)
    : mixer_(sample_rate_hz, sample_rate_hz / 1000, amplitude),
      lead_samples_(sample_rate_hz * lead_ms / 1000),
      refill_samples_(sample_rate_hz * refill_ms / 1000),
      origin_sample_(now_sample) {}

void SampleFeed::add_tone(std::int64_t now_sample, std::int64_t delay_ns, std::int64_t duration_ns,
                          int frequency_hz) {
    const int rate = mixer_.sample_rate_hz();
    // At 48000 Hz a tone 10 ms late has a delay of -480 samples and starts 2400 after now.
    const std::int64_t start =
        now_sample + lead_samples_ + samples_for_ns(delay_ns, rate) - origin_sample_;
    mixer_.add({start, start + samples_for_ns(duration_ns, rate), frequency_hz});
}

void SampleFeed::skip_to(std::int64_t sample) {
    const std::int64_t gap = sample - fed_until();
    if (gap <= 0) return;
    if (gap > max_gap_seconds * mixer_.sample_rate_hz()) {
        // Whatever was queued is long over by now.
        mixer_ =
            SquareWaveMixer(mixer_.sample_rate_hz(), mixer_.sample_rate_hz() / 1000, amplitude);
        origin_sample_ = sample;
        return;
    }
    // The missed samples are rendered but not played, so tones that span the gap go on at the
    // right point.
    block_.resize(std::size_t(gap));
    mixer_.render(block_);
}

std::optional<SampleFeed::Block> SampleFeed::next_block(std::int64_t now_sample) {
    skip_to(now_sample);
    if (fed_until() - now_sample >= refill_samples_) return std::nullopt;
    const std::int64_t start = fed_until();
    // With 1000 samples still queued at 48000 Hz, this block has 1880. Its span points into
    // block_, so it holds only until the next call.
    block_.resize(std::size_t(now_sample + lead_samples_ - start));
    mixer_.render(block_);
    const bool silent =
        std::all_of(block_.begin(), block_.end(), [](std::int16_t s) { return s == 0; });
    return Block{start, block_, silent};
}

}  // namespace bkt
