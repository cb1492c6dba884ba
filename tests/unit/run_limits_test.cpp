/*
 * Checks the two helpers that keep run times in range: one turns a limit in seconds into
 * nanoseconds, the other adds two times. The conversion answers a value outside its range with an
 * empty optional, while the sum is held at longest_run_ns.
 */
#include "app/run_limits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace bkt {
namespace {

TEST(RunLimits, MaxTimeSecondsWithinTheLongestRunBecomeNanoseconds) {
    // The limit is tight: 4611686018 seconds is accepted and one second more is refused. NaN and
    // negative values are refused too.
    const struct {
        double seconds;
        std::optional<std::int64_t> ns;
    } cases[] = {
        {0, 0},
        {1.5, 1'500'000'000},
        {0.0000000004, 0},
        {4611686018.0, 4'611'686'018'000'000'000},
        {double(longest_run_ns) / 1e9, longest_run_ns},
        {4611686019.0, std::nullopt},
        {1e10, std::nullopt},
        {1e300, std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt},
        {std::nan(""), std::nullopt},
        {-1, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(max_time_ns_from_seconds(c.seconds), c.ns) << c.seconds;
}

TEST(RunLimits, SumsOfTimesAreHeldAtTheLongestRun) {
    // Adding anything positive to this value overflows a signed 64-bit integer, so the rows with
    // it need the limit applied without forming the plain sum.
    const std::int64_t most = std::numeric_limits<std::int64_t>::max();
    const struct {
        std::int64_t a, b, sum;
    } cases[] = {
        {0, 0, 0},
        {5, 7, 12},
        {longest_run_ns - 1, 1, longest_run_ns},
        {longest_run_ns - 1, 2, longest_run_ns},
        {longest_run_ns, 0, longest_run_ns},
        {longest_run_ns, most, longest_run_ns},
        {most, most, longest_run_ns},
        {4'611'686'018'000'000'000, 60'000'000'000, longest_run_ns},
    };
    for (const auto& c : cases) EXPECT_EQ(add_time_ns(c.a, c.b), c.sum) << c.a << " + " << c.b;
}

}  // namespace
}  // namespace bkt
