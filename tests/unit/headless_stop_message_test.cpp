/*
 * Checks the text for a run's length, rounded to milliseconds with trailing zeros dropped, and
 * that a stop by signal or by closing the window gives no message.
 */
#include <gtest/gtest.h>

#include "app/headless_stop_message.h"

namespace bkt {
namespace {

TEST(HeadlessStopMessage, TellsTheTimeToTheMillisecond) {
    // 61 s and 4200 ns loses its tail in rounding and prints no fraction.
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0 s"},
        {1'500'000'000, "1.5 s"},
        {614'400'000, "0.614 s"},
        {999'600'000, "1 s"},  // rounded up into the next second
        {61'000'004'200, "61 s"},
        {4'611'686'018'427'387'904, "4611686018.427 s"},  // the longest run
    };
    for (const auto& [time_ns, text] : cases) EXPECT_EQ(seconds_text(time_ns), text) << time_ns;
}

TEST(HeadlessStopMessage, SaysNothingOfASignal) {
    EXPECT_EQ(headless_stop_message(StopReason::signal, 0, {}), std::nullopt);
    EXPECT_EQ(headless_stop_message(StopReason::window_closed, 0, {}), std::nullopt);
}

}  // namespace
}  // namespace bkt
