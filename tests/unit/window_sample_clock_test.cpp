// The window's sound device: the mapping of wall time to its samples.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "platform/sdl/sample_clock.h"

namespace bkt {
namespace {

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
