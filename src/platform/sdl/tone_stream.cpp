#include "platform/sdl/tone_stream.h"

#include <algorithm>

namespace bkt {

ToneStream::ToneStream(int sample_rate_hz, int ramp_samples, std::int16_t amplitude,
                       std::int64_t start_wall_ns)
    : mixer_(sample_rate_hz, ramp_samples, amplitude),
      clock_(sample_rate_hz, 0, start_wall_ns),
      schedule_(sample_rate_hz) {}

void ToneStream::restart_after_rest(std::int64_t now_wall_ns) {
    // Before the device's next request is due the stream has not rested: the
    // tone goes after the samples already made, as it would while running.
    const std::int64_t rest_ns = now_wall_ns - clock_.wall_at(position());
    if (rest_ns <= 0) return;
    skipped_samples_ += clock_.samples_for(std::min(rest_ns, max_rest_ns));
    clock_.on_request(position(), now_wall_ns);
}

void ToneStream::add(const ToneEvent& event, std::int64_t start_wall_ns, std::int64_t now_wall_ns) {
    if (resting()) restart_after_rest(now_wall_ns);
    SampledTone tone = schedule_.place(event, clock_.sample_at(start_wall_ns), position());
    tone.start_sample -= skipped_samples_;
    tone.end_sample -= skipped_samples_;
    mixer_.add(tone);
}

void ToneStream::render(std::span<std::int16_t> out, std::int64_t wall_ns) {
    clock_.on_request(position(), wall_ns);
    mixer_.render(out);
}

}  // namespace bkt
