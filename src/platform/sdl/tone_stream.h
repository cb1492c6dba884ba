#pragma once
#include <cstdint>
#include <span>

#include "machine/host.h"
#include "platform/sdl/sample_clock.h"
#include "platform/sdl/tone_schedule.h"
#include "platform/square_wave_mixer.h"

namespace bkt {

// The samples the sound device plays: the game's tones placed on the device's
// sample positions (ToneSchedule, SampleClock) and made by the mixer. While no
// tone is queued the stream rests: the device need not ask for samples, which
// would all be silence. A tone that comes during a rest restarts the stream
// where the wall clock is now, so it sounds where it would have had the device
// run on, no later and with the same samples; the silence of the rest is never
// made. Not thread-safe; the audio device wraps it in a lock.
class ToneStream {
  public:
    // A rest longer than this restarts the stream this far on: the wall clock
    // still places the next tone, and sample arithmetic stays far from overflow.
    static constexpr std::int64_t max_rest_ns = 3600LL * 1'000'000'000;

    ToneStream(int sample_rate_hz, int ramp_samples, std::int16_t amplitude,
               std::int64_t start_wall_ns);

    // Queues a tone due at `start_wall_ns`, at wall time `now_wall_ns`.
    void add(const ToneEvent& event, std::int64_t start_wall_ns, std::int64_t now_wall_ns);

    // Nothing to sound: the device may stop asking until the next add.
    bool resting() const { return mixer_.queued_tones() == 0; }

    // The device asks, at `wall_ns`, for the next out.size() samples.
    void render(std::span<std::int16_t> out, std::int64_t wall_ns);

    // The device's position of the next sample to be made.
    std::int64_t position() const { return mixer_.position() + skipped_samples_; }

  private:
    // After a rest the samples from position() on are being made at now_wall_ns.
    void restart_after_rest(std::int64_t now_wall_ns);

    SquareWaveMixer mixer_;  // counts only the samples it made
    SampleClock clock_;
    ToneSchedule schedule_;
    std::int64_t skipped_samples_ = 0;  // the rests' samples, never made
};

}  // namespace bkt
