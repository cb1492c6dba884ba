/*
 * Plays tones through the page's audio output by way of a SampleFeed, which is created once the
 * page reports a sample rate. play adds a tone and feeds at once; later calls of feed keep the
 * output supplied and put it to rest after a silence.
 */
#include "platform/web/web_audio.h"

#include <cmath>

#include "platform/web/page.h"

namespace bkt {

namespace {
// Silent this long, the output rests.
constexpr std::int64_t rest_after_ns = 1'000'000'000;

std::int64_t output_now_sample() {
    return std::int64_t(std::floor(bkt_page_audio_now_sample()));
}
}  // namespace

bool WebAudio::ready() {
    if (feed_) return true;
    const int rate_hz = bkt_page_audio_sample_rate();
    if (rate_hz <= 0) return false;
    feed_.emplace(rate_hz, output_now_sample());
    return true;
}

void WebAudio::play(std::int64_t start_wall_ns, std::int64_t now_wall_ns, std::int64_t duration_ns,
                    int frequency_hz) {
    if (!ready()) return;
    // The output must be woken first, because feed does nothing while resting_ is set.
    if (resting_) {
        bkt_page_audio_wake();
        resting_ = false;
    }
    feed_->add_tone(output_now_sample(), start_wall_ns - now_wall_ns, duration_ns, frequency_hz);
    last_sound_wall_ns_ = now_wall_ns;
    feed(now_wall_ns);
}

void WebAudio::feed(std::int64_t now_wall_ns) {
    if (!ready() || resting_) return;
    if (feed_->sounding()) last_sound_wall_ns_ = now_wall_ns;
    if (now_wall_ns - last_sound_wall_ns_ > rest_after_ns) {
        bkt_page_audio_rest();
        resting_ = true;
        return;
    }
    const std::optional<SampleFeed::Block> block = feed_->next_block(output_now_sample());
    // A silent block is not sent, but the feed has moved past it; later blocks carry their own
    // start sample, so the gap stays silent.
    if (!block || block->silent) return;
    bkt_page_audio_play(block->samples.data(), int(block->samples.size()),
                        double(block->start_sample));
}

}  // namespace bkt
