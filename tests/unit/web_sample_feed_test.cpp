// The page's audio output is fed from the square-wave mixer, a fixed lead
// ahead of what it plays, with every tone in its place.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/web/sample_feed.h"

namespace bkt {
namespace {

constexpr int rate_hz = 48000;
constexpr std::int64_t ms = 1'000'000;

// The first sample from `from` on that is not silent, relative to `from`.
std::int64_t first_sound(const SampleFeed::Block& block) {
    const auto it = std::find_if(block.samples.begin(), block.samples.end(),
                                 [](std::int16_t s) { return s != 0; });
    return it == block.samples.end() ? -1 : std::int64_t(it - block.samples.begin());
}

TEST(WebSampleFeed, FillsTheLeadThenWaitsUntilItRunsLow) {
    SampleFeed feed(rate_hz, 1000);
    const auto first = feed.next_block(1000);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->start_sample, 1000);
    EXPECT_EQ(std::int64_t(first->samples.size()), feed.lead_samples());
    EXPECT_TRUE(first->silent);
    // Most of the lead is still queued: nothing more yet.
    EXPECT_FALSE(feed.next_block(1000 + rate_hz / 100));
    // Once it runs low the next block follows on without a gap.
    const std::int64_t later = 1000 + rate_hz / 20;
    const auto second = feed.next_block(later);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->start_sample, 1000 + feed.lead_samples());
    EXPECT_EQ(second->start_sample + std::int64_t(second->samples.size()),
              later + feed.lead_samples());
}

TEST(WebSampleFeed, ATonesPlaceIsItsDelayAfterTheLead) {
    struct Case {
        const char* what;
        std::int64_t delay_ns;
        std::int64_t expected_offset;  // first sound, in samples after now + lead
    };
    const Case cases[] = {
        {"due now", 0, 0},
        {"due in 5 ms", 5 * ms, rate_hz * 5 / 1000},
        {"due 10 ms ago: heard from now, after the lead shortened", -10 * ms, -rate_hz / 100},
    };
    for (const Case& c : cases) {
        SampleFeed feed(rate_hz, 0);
        const std::int64_t now = 2000;
        ASSERT_TRUE(feed.next_block(0));  // the lead is queued from sample 0 on
        feed.add_tone(now, c.delay_ns, 20 * ms, 440);
        EXPECT_TRUE(feed.sounding()) << c.what;
        const auto block = feed.next_block(now + rate_hz / 20);
        ASSERT_TRUE(block) << c.what;
        EXPECT_FALSE(block->silent) << c.what;
        EXPECT_FALSE(feed.sounding()) << c.what;  // over within the block
        const std::int64_t expected = now + feed.lead_samples() + c.expected_offset;
        // A tone already due before the queued samples starts where they end.
        const std::int64_t heard_from = std::max(expected, block->start_sample);
        EXPECT_EQ(block->start_sample + first_sound(*block), heard_from) << c.what;
    }
}

TEST(WebSampleFeed, AStalledPageSkipsWhatItMissed) {
    SampleFeed feed(rate_hz, 0);
    ASSERT_TRUE(feed.next_block(0));
    struct Case {
        const char* what;
        std::int64_t now;
    };
    const Case cases[] = {
        {"a short stall", rate_hz / 2},
        {"a long one (the feed starts afresh)", 10 * rate_hz},
    };
    for (const Case& c : cases) {
        const auto block = feed.next_block(c.now);
        ASSERT_TRUE(block) << c.what;
        EXPECT_EQ(block->start_sample, c.now) << c.what;
        EXPECT_EQ(std::int64_t(block->samples.size()), feed.lead_samples()) << c.what;
    }
}

TEST(WebSampleFeed, ToneOverWhileThePageStalledIsNotHeard) {
    SampleFeed feed(rate_hz, 0);
    ASSERT_TRUE(feed.next_block(0));
    feed.add_tone(0, 0, 10 * ms, 440);
    const auto block = feed.next_block(5 * rate_hz);
    ASSERT_TRUE(block);
    EXPECT_TRUE(block->silent);
    EXPECT_FALSE(feed.sounding());
}

}  // namespace
}  // namespace bkt
