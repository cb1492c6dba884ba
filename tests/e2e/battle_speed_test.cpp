// The battle's speed at the calibrated pace, on the emulated machine's clock.
#include <gtest/gtest.h>

#include <iostream>

#include "battle_e2e_support.h"
#include "harness.h"

namespace bkt::e2e {
namespace {

constexpr std::int64_t second_ns = 1'000'000'000;

struct Measured {
    float pace = 0;
    double updates_per_second = 0;
};

// Calibrates (the settings file holds 0), then runs a battle in `match_mode`
// and counts the world updates of three virtual seconds.
Measured measure(int match_mode, const std::string& menu_keys) {
    Measured m;
    // The calibration drops keys, so the title's Enter comes after it.
    const std::string script =
        "\"n\" enter wait 3s enter " + menu_keys + " enter enter wait 5s esc";
    const RunResult run = run_battle("0\r\n", script);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    const auto calibrated = run.events("calibrated");
    EXPECT_EQ(calibrated.size(), 1u);
    if (!calibrated.empty()) m.pace = calibrated[0]["pace"].get<float>();
    const auto updates = run.events("world_update");
    EXPECT_GT(updates.size(), 10u);
    if (updates.empty()) return m;
    EXPECT_EQ(updates[0]["match_mode"], match_mode);
    const std::int64_t from_ns = time_ns(updates[0]) + second_ns / 2;
    const std::int64_t to_ns = from_ns + 3 * second_ns;
    int counted = 0;
    for (const auto& u : updates)
        if (time_ns(u) >= from_ns && time_ns(u) < to_ns) ++counted;
    m.updates_per_second = counted / 3.0;
    return m;
}

TEST(BattleSpeed, ModeOneRunsFortyToNinetyWorldUpdatesAVirtualSecond) {
    const Measured mode_1 = measure(1, "");
    std::cout << "calibrated pace " << mode_1.pace << "; world updates per virtual second: mode 1 "
              << mode_1.updates_per_second;
    const char* menu_keys[] = {"down", "down down", "up"};
    for (int mode = 2; mode <= 4; ++mode) {
        const Measured m = measure(mode, menu_keys[mode - 2]);
        std::cout << ", mode " << mode << " " << m.updates_per_second;
        RecordProperty("updates_per_second_mode_" + std::to_string(mode),
                       std::to_string(m.updates_per_second));
    }
    std::cout << '\n';
    RecordProperty("calibrated_pace", std::to_string(mode_1.pace));
    EXPECT_GE(mode_1.updates_per_second, 40);
    EXPECT_LE(mode_1.updates_per_second, 90);
}

// A pace beyond 2^24, where the single-precision pass counter stops, would
// never let a world update come; it is held at 2^24, where "+" works again.
struct UnreachablePaceCase {
    const char* name;
    const char* settings;
    const char* script;
    const char* max_time_s;
    float first_update_pace;  // 0: the case ends before any world update
    float pace_written;
    const char* file_after;
};

void PrintTo(const UnreachablePaceCase& c, std::ostream* out) {
    *out << c.name;
}

class UnreachablePace : public ::testing::TestWithParam<UnreachablePaceCase> {};

TEST_P(UnreachablePace, IsHeldWhereThePassCounterReachesIt) {
    const UnreachablePaceCase& c = GetParam();
    const RunResult run = run_headless({c.settings, c.script, 1, {"--max-time", c.max_time_s}});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    const auto settings = run.events("settings");
    ASSERT_EQ(settings.size(), 2u);
    EXPECT_EQ(settings[0]["pace"], 16777216);
    EXPECT_EQ(settings[1]["pace"], c.pace_written);
    const auto updates = run.events("world_update");
    if (c.first_update_pace == 0) {
        EXPECT_EQ(updates.size(), 0u);
    } else {
        ASSERT_GE(updates.size(), 1u);
        EXPECT_EQ(updates[0]["pace"], c.first_update_pace);
    }
    EXPECT_EQ(run.file("BKTSav.dat"), c.file_after);
}

const UnreachablePaceCase unreachable_paces[] = {
    // Held at 2^24, "+" takes it down at once; the first world update would be
    // 16,777,215 passes (about 2,000 virtual seconds) away, which the frame
    // loop's unit test shows comes at such a pace.
    {"far_beyond", "1e30\r\n",
     "\"n\" enter enter enter enter wait 1s \"+\" wait 1s esc wait 1s \"k\"", "60", 0, 16777215,
     "1.677722E+07\r\n"},
    {"just_beyond", "3e7\r\n",
     "\"n\" enter enter enter enter wait 1s \"+\" \"+\" \"+\" wait 1s esc wait 1s \"k\"", "60", 0,
     16777213, "1.677721E+07\r\n"},
};

INSTANTIATE_TEST_SUITE_P(Table, UnreachablePace, ::testing::ValuesIn(unreachable_paces),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace bkt::e2e
