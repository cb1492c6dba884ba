#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace bkt {

// A tone in audio samples: it sounds from start_sample up to (not including)
// end_sample.
struct SampledTone {
    std::int64_t start_sample = 0;
    std::int64_t end_sample = 0;
    int frequency_hz = 0;
};

// The tone generator's sound: square waves written into mono 16-bit samples.
// Each tone's edges are ramped over a short time so that tones do not click.
// Not thread-safe; the audio device wraps it in a lock.
class SquareWaveMixer {
  public:
    SquareWaveMixer(int sample_rate_hz, int ramp_samples, std::int16_t amplitude);

    // Queues a tone. A tone already over is dropped, one that began earlier is
    // heard from now on (faded in), one at or above half the sample rate is
    // dropped because it cannot be played.
    void add(const SampledTone& tone);

    // Writes the next out.size() samples and moves the position on.
    void render(std::span<std::int16_t> out);

    std::int64_t position() const { return position_; }
    std::size_t queued_tones() const { return tones_.size(); }
    int sample_rate_hz() const { return sample_rate_hz_; }

  private:
    struct QueuedTone {
        SampledTone tone;
        std::int64_t fade_in_sample;  // where the rising ramp begins
    };
    double envelope(const QueuedTone& queued, std::int64_t sample) const;
    int wave_sign(const SampledTone& tone, std::int64_t sample) const;

    int sample_rate_hz_;
    int ramp_samples_;
    std::int16_t amplitude_;
    std::int64_t position_ = 0;
    std::vector<QueuedTone> tones_;
};

}  // namespace bkt
