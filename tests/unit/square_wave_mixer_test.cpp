// The tone generator's square waves and the mapping of wall time to samples.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/sdl/sample_clock.h"
#include "platform/square_wave_mixer.h"

namespace bkt {
namespace {

constexpr int rate_hz = 8000;
constexpr std::int16_t amplitude = 1000;

std::vector<std::int16_t> render(SquareWaveMixer& mixer, std::size_t count) {
    std::vector<std::int16_t> samples(count);
    mixer.render(samples);
    return samples;
}

TEST(SquareWaveMixer, SoundsASquareWaveFromItsStartToItsEnd) {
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
    mixer.add({0, 8, 500});  // 8 samples up: the whole tone is one half period
    const std::vector<std::int16_t> expected = {250, 500, 750, 1000, 1000, 750, 500, 250, 0};
    EXPECT_EQ(render(mixer, expected.size()), expected);
}

TEST(SquareWaveMixer, BlocksJoinWithoutABreakInTheWave) {
    SquareWaveMixer whole(rate_hz, 8, amplitude);
    SquareWaveMixer in_blocks(rate_hz, 8, amplitude);
    const SampledTone tone{3, 500, 440};
    whole.add(tone);
    in_blocks.add(tone);
    const std::vector<std::int16_t> expected = render(whole, 600);
    std::vector<std::int16_t> joined;
    for (const std::size_t block : {7u, 64u, 1u, 300u, 228u}) {
        const std::vector<std::int16_t> part = render(in_blocks, block);
        joined.insert(joined.end(), part.begin(), part.end());
    }
    EXPECT_EQ(joined, expected);
}

TEST(SquareWaveMixer, ALateToneIsFadedInFromNowAndAnOldOneDropped) {
    SquareWaveMixer mixer(rate_hz, 4, amplitude);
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
    mixer.add({0, 4, 100});
    mixer.add({0, 4, 100});
    EXPECT_EQ(render(mixer, 2), (std::vector<std::int16_t>{32767, 32767}));
}

constexpr std::int64_t ms = 1'000'000;
constexpr int audio_rate_hz = 44100;
constexpr std::int64_t latency = 640;
constexpr std::int64_t block = 512;
// How long a block of 512 samples lasts, in nanoseconds.
constexpr std::int64_t block_ns = block * 1'000'000'000 / audio_rate_hz;

TEST(SampleClock, SchedulesAFixedLatencyBehindTheSamplesBeingMade) {
    const std::int64_t start_wall_ns = 5000 * ms;
    SampleClock clock(audio_rate_hz, latency, start_wall_ns);
    EXPECT_EQ(clock.sample_at(start_wall_ns), latency);  // before the device asked for any
    EXPECT_EQ(clock.sample_at(start_wall_ns + 10 * ms), latency + 441);
    for (int i = 1; i <= 100; ++i) clock.on_request(i * block, start_wall_ns + i * block_ns);
    EXPECT_NEAR(double(clock.sample_at(start_wall_ns + 100 * block_ns)), 100.0 * block + latency,
                1.0);
    EXPECT_EQ(clock.samples_for(1000 * ms), audio_rate_hz);
}

TEST(SampleClock, SmoothsTheJitterOfTheDevicesRequests) {
    SampleClock clock(audio_rate_hz, latency, 0);
    for (int i = 1; i <= 200; ++i) {
        const std::int64_t jitter_ns = (i % 2 == 0 ? 3 : -3) * ms;
        clock.on_request(i * block, i * block_ns + jitter_ns);
        // Within a quarter of the jitter of where the samples really are.
        const double error = double(clock.sample_at(i * block_ns)) - double(i * block + latency);
        if (i > 20) {
            EXPECT_LT(std::abs(error), 0.75 * 44.1) << i;
        }
    }
}

TEST(SampleClock, StartsAfreshAfterTheDeviceStalled) {
    SampleClock clock(audio_rate_hz, latency, 0);
    clock.on_request(block, block_ns);
    const std::int64_t late_wall_ns = 2 * block_ns + 200 * ms;
    clock.on_request(2 * block, late_wall_ns);
    EXPECT_EQ(clock.sample_at(late_wall_ns), 2 * block + latency);
}

}  // namespace
}  // namespace bkt
