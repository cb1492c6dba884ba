// Where the window's sound device plays each tone.
#include <gtest/gtest.h>

#include "platform/sdl/tone_schedule.h"

namespace bkt {

void PrintTo(const SampledTone& t, std::ostream* out) {
    *out << "[" << t.start_sample << ", " << t.end_sample << ") " << t.frequency_hz << " Hz";
}
bool operator==(const SampledTone& a, const SampledTone& b) {
    return a.start_sample == b.start_sample && a.end_sample == b.end_sample &&
           a.frequency_hz == b.frequency_hz;
}

namespace {

constexpr int rate_hz = 48000;
constexpr std::int64_t unit_ns = 2'500'000;  // 1/400 s: 120 samples at 48 kHz

TEST(ToneSchedule, ATimelyToneGoesWhereTheWallClockPutsIt) {
    ToneSchedule schedule(rate_hz);
    EXPECT_EQ(schedule.place({0, 10 * unit_ns, 440}, 5000, 1000), (SampledTone{5000, 6200, 440}));
}

TEST(ToneSchedule, AToneDueNowStartsAtTheFirstFreeSample) {
    ToneSchedule schedule(rate_hz);
    // Its place by the wall clock is in samples already made: it starts at the
    // next block, whole.
    EXPECT_EQ(schedule.place({0, 4 * unit_ns, 880}, 900, 1024), (SampledTone{1024, 1504, 880}));
}

TEST(ToneSchedule, ALateTuneIsShiftedWholeWithExactNoteLengths) {
    ToneSchedule schedule(rate_hz);
    // Three notes of 3, 5 and 7 units, each sounding 7/8 of its length; the
    // wall clock puts them a few samples off their exact distances (jitter),
    // and the first one is late.
    const std::int64_t lengths[] = {3, 5, 7};
    std::int64_t start_ns = 1'000'000'000;
    std::int64_t expected_start = 2048;
    const std::int64_t jitter[] = {0, 7, -5};
    for (int i = 0; i < 3; ++i) {
        const std::int64_t wall_sample =
            1500 + (start_ns - 1'000'000'000) * rate_hz / 1'000'000'000 + jitter[i];
        const ToneEvent note{start_ns, lengths[i] * unit_ns * 7 / 8, 523};
        const SampledTone placed = schedule.place(note, wall_sample, 2048);
        EXPECT_EQ(placed.start_sample, expected_start) << i;
        EXPECT_EQ(placed.end_sample - placed.start_sample, lengths[i] * 120 * 7 / 8) << i;
        start_ns += lengths[i] * unit_ns;
        expected_start += lengths[i] * 120;
    }
}

TEST(ToneSchedule, NeverStartsBeforeTheToneBeforeHasEnded) {
    ToneSchedule schedule(rate_hz);
    const SampledTone first = schedule.place({0, 40 * unit_ns, 440}, 10'000, 0);
    // Far apart in virtual time (placed afresh), but the wall clock says "now".
    const SampledTone second = schedule.place({5'000'000'000, unit_ns, 440}, 10'100, 0);
    EXPECT_EQ(second.start_sample, first.end_sample);
}

TEST(ToneSchedule, AToneFarFromItsChainIsPlacedAfresh) {
    ToneSchedule schedule(rate_hz);
    schedule.place({0, unit_ns, 440}, 1000, 0);
    // 2 s later in virtual time, but the wall clock has it 0.5 s later (the
    // game was paced anew in between): the wall clock wins.
    const SampledTone later = schedule.place({2'000'000'000, unit_ns, 440}, 1000 + 24'000, 0);
    EXPECT_EQ(later.start_sample, 25'000);
}

}  // namespace
}  // namespace bkt
