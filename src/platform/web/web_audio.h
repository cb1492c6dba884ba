#pragma once
#include <cstdint>
#include <optional>

#include "platform/web/sample_feed.h"

namespace bkt {

// The tone generator on the page's Web Audio output. Silent until the page
// has sound (after the first key); tones given before that are not heard.
class WebAudio {
  public:
    // A tone that starts at start_wall_ns; now_wall_ns is the wall time now.
    void play(std::int64_t start_wall_ns, std::int64_t now_wall_ns, std::int64_t duration_ns,
              int frequency_hz);
    // Queues the samples the output is about to need; lets the output rest
    // once nothing has sounded for a while.
    void feed(std::int64_t now_wall_ns);
    bool sounding() const { return feed_ && feed_->sounding(); }

  private:
    bool ready();

    std::optional<SampleFeed> feed_;
    std::int64_t last_sound_wall_ns_ = 0;
    bool resting_ = false;
};

}  // namespace bkt
