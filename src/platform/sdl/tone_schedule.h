#pragma once
#include <cstdint>

#include "machine/host.h"
#include "platform/square_wave_mixer.h"

namespace bkt {

// Places the game's tones on the sound device's sample positions. A tone goes
// where the wall clock puts it, but never into samples already made: one due
// now starts at the first free sample, in the next block. Tones that follow
// each other closely in virtual time (a tune's notes) keep their exact virtual
// distances and lengths, so a late first note shifts the whole tune instead of
// cutting notes short; and no tone starts before the one before it has ended.
class ToneSchedule {
  public:
    // Beyond this distance from where the wall clock puts it, a following tone
    // is placed afresh instead of after the one before.
    static constexpr std::int64_t max_chain_drift_ns = 100'000'000;

    explicit ToneSchedule(int sample_rate_hz) : sample_rate_hz_(sample_rate_hz) {}

    // `wall_start_sample`: where the wall clock puts the tone's start;
    // `first_free_sample`: the first sample not yet made.
    SampledTone place(const ToneEvent& event, std::int64_t wall_start_sample,
                      std::int64_t first_free_sample);

    std::int64_t samples_for(std::int64_t duration_ns) const;

  private:
    int sample_rate_hz_;
    bool has_last_ = false;
    std::int64_t last_start_ns_ = 0;  // virtual
    std::int64_t last_start_sample_ = 0;
    std::int64_t last_end_sample_ = 0;
};

}  // namespace bkt
