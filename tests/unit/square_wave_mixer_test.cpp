// The tone generator's square waves, shared by the window's and the browser's sound.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/square_wave_mixer.h"

namespace bkt {
namespace {

constexpr int rate_hz = 8000;
constexpr std::int16_t amplitude = 1000;

// Takes the next `count` samples. The mixer keeps its position between calls, and the tests with
// blocks and late tones depend on that.
std::vector<std::int16_t> render(SquareWaveMixer& mixer, std::size_t count) {
    std::vector<std::int16_t> samples(count);
    mixer.render(samples);
    return samples;
}

TEST(SquareWaveMixer, SoundsASquareWaveFromItsStartToItsEnd) {
    // The second argument is the length of the edge ramp in samples. With 1 the wave has its full
    // height from the first sample.
    SquareWaveMixer mixer(rate_hz, 1, amplitude);
    mixer.add({4, 20, 1000});  // 1000 Hz at 8000 Hz: 4 samples up, 4 down
    const std::vector<std::int16_t> expected = {
        0,    0,    0,     0,  // before the start
        1000, 1000, 1000,  1000,  -1000, -1000, -1000, -1000, 1000, 1000,
        1000, 1000, -1000, -1000, -1000, -1000, 0,     0,     0,    0,  // after the end
    };
    EXPECT_EQ(render(mixer, expected.size()), expected);
    EXPECT_EQ(mixer.queued_tones(), 0u);
}

TEST(SquareWaveMixer, RampsBothEdgesSoThatTonesDoNotClick) {
    SquareWaveMixer mixer(rate_hz, 4, amplitude);
    // A ramp of 4 rises in steps of 1000 / 4 = 250, reaches full height at the fourth sample and
    // falls the same way to 250 at the last one. The end is exclusive, so sample 8 is already
    // silent.
    mixer.add({0, 8, 500});  // 8 samples up: the whole tone is one half period
    const std::vector<std::int16_t> expected = {250, 500, 750, 1000, 1000, 750, 500, 250, 0};
    EXPECT_EQ(render(mixer, expected.size()), expected);
}

TEST(SquareWaveMixer, BlocksJoinWithoutABreakInTheWave) {
    SquareWaveMixer whole(rate_hz, 8, amplitude);
    SquareWaveMixer in_blocks(rate_hz, 8, amplitude);
    // A period is 8000 / 440 = 18.18 samples, not a whole number, so the exact phase has to carry
    // over from block to block.
    const SampledTone tone{3, 500, 440};
    whole.add(tone);
    in_blocks.add(tone);
    const std::vector<std::int16_t> expected = render(whole, 600);
    std::vector<std::int16_t> joined;
    // The blocks add up to 600. The first one ends at sample 7, inside the ramp that starts at 3
    // and takes 8 samples.
    for (const std::size_t block : {7u, 64u, 1u, 300u, 228u}) {
        const std::vector<std::int16_t> part = render(in_blocks, block);
        joined.insert(joined.end(), part.begin(), part.end());
    }
    EXPECT_EQ(joined, expected);
}

TEST(SquareWaveMixer, ALateToneIsFadedInFromNowAndAnOldOneDropped) {
    SquareWaveMixer mixer(rate_hz, 4, amplitude);
    // Moves the mixer's position to sample 100. Tone times are absolute positions, not distances
    // from now.
    render(mixer, 100);
    mixer.add({10, 50, 100});   // over before now: dropped
    mixer.add({90, 108, 100});  // began 10 samples ago: heard from now, faded in
    EXPECT_EQ(mixer.queued_tones(), 1u);
    const std::vector<std::int16_t> samples = render(mixer, 10);
    EXPECT_EQ(samples[0], 250);
    EXPECT_EQ(samples[3], 1000);
    EXPECT_EQ(samples[9], 0);  // ended at 108
}

TEST(SquareWaveMixer, DropsWhatCannotSound) {
    struct Case {
        const char* what;
        SampledTone tone;
    };
    // The frequency limit is exclusive: 4000 Hz at a rate of 8000 is already refused. Refused
    // tones do not enter the queue at all.
    const Case cases[] = {
        {"at half the sample rate", {0, 100, rate_hz / 2}},
        {"above it", {0, 100, 32767}},
        {"no frequency", {0, 100, 0}},
        {"no length", {50, 50, 440}},
    };
    for (const Case& c : cases) {
        SquareWaveMixer mixer(rate_hz, 1, amplitude);
        mixer.add(c.tone);
        EXPECT_EQ(mixer.queued_tones(), 0u) << c.what;
    }
}

TEST(SquareWaveMixer, OverlappingTonesAddUpWithinTheSampleRange) {
    SquareWaveMixer mixer(rate_hz, 1, 30000);
    // The sum 30000 + 30000 = 60000 exceeds a 16-bit sample and must be held at 32767; wrapping
    // round would give -5536.
    mixer.add({0, 4, 100});
    mixer.add({0, 4, 100});
    EXPECT_EQ(render(mixer, 2), (std::vector<std::int16_t>{32767, 32767}));
}

}  // namespace
}  // namespace bkt
