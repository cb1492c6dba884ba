#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/square_wave_mixer.h"

namespace bkt {

// Keeps the page's audio output fed from the square-wave mixer. Positions are
// the audio output's own sample clock ("now" is the sample being played). The
// feed stays lead_samples ahead of now: far enough that the page's short
// sleeps never leave the output empty, near enough that a tone is heard soon.
// A tone due at `now` is heard lead_samples later, so every tone keeps its
// place relative to the others.
class SampleFeed {
  public:
    struct Block {
        std::int64_t start_sample = 0;
        std::span<const std::int16_t> samples;
        bool silent = true;  // all zero: nothing needs playing
    };

    SampleFeed(int sample_rate_hz, std::int64_t now_sample);

    int sample_rate_hz() const { return mixer_.sample_rate_hz(); }
    std::int64_t lead_samples() const { return lead_samples_; }

    // A tone that starts `delay_ns` after now (negative: it should have started).
    void add_tone(std::int64_t now_sample, std::int64_t delay_ns, std::int64_t duration_ns,
                  int frequency_hz);

    // The samples to queue next, or nothing while enough is queued. When the
    // output has overtaken the feed (the page stalled), the feed jumps to now.
    std::optional<Block> next_block(std::int64_t now_sample);

    // Tones are still queued or sounding.
    bool sounding() const { return mixer_.queued_tones() > 0; }

  private:
    std::int64_t fed_until() const { return origin_sample_ + mixer_.position(); }
    void skip_to(std::int64_t sample);

    SquareWaveMixer mixer_;
    std::int64_t lead_samples_;
    std::int64_t refill_samples_;  // refill when less than this is queued
    std::int64_t origin_sample_;   // the output's sample at mixer position 0
    std::vector<std::int16_t> block_;
};

}  // namespace bkt
