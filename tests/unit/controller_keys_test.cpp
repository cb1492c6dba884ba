// Game controllers as keys, the same for every backend: which key each control
// gives for each controller, the Back+Start chord, the stick's dead zone,
// repeats of held controls, and the sets taken and freed as controllers come
// and go.
#include <gtest/gtest.h>

#include "battle/slot_table.h"
#include "machine/key_buffer.h"
#include "platform/controller_keys.h"

namespace bkt {
namespace {

using Keys = std::vector<std::string>;
using B = ControllerButton;

constexpr std::int64_t ms = 1'000'000;

Keys press(ControllerKeys& pads, int id, B control, std::int64_t at_ns = 0) {
    Keys keys = pads.button(id, control, true, at_ns);
    pads.button(id, control, false, at_ns);
    return keys;
}

TEST(ControllerKeys, EachControllerPlaysItsFightersKeysAndAnswersQuestions) {
    ControllerKeys pads;
    // Controller ids as a backend might number them.
    const int ids[] = {7, 3, 12, 5};
    for (int id : ids) ASSERT_TRUE(pads.connect(id));
    // The sets in the order controllers come: fighters 1, 2, 3 and 4.
    const KeySet sets[] = {slot_data::fighter_1_keys, slot_data::fighter_2_keys,
                           slot_data::fighter_3_keys, slot_data::fighter_4_keys};
    for (int set = 0; set < 4; ++set) {
        const int id = ids[set];
        EXPECT_EQ(pads.set_of(id), set);
        struct Case {
            B control;
            Keys keys;
        };
        const Case cases[] = {
            {B::dpad_up, {std::string(sets[set].up)}},
            {B::stick_up, {std::string(sets[set].up)}},
            {B::dpad_down, {std::string(sets[set].down)}},
            {B::stick_down, {std::string(sets[set].down)}},
            {B::south, {std::string(sets[set].fire)}},
            {B::start, {keys::enter}},
            {B::north, {"y"}},
            {B::east, {"n"}},
            {B::back, {}},  // alone: nothing, so a stray press never ends the game
        };
        for (const Case& c : cases)
            EXPECT_EQ(press(pads, id, c.control), c.keys)
                << "set " << set << ", control " << int(c.control);
    }
}

TEST(ControllerKeys, BackAndStartTogetherAreEscWhicheverComesSecond) {
    ControllerKeys pads;
    pads.connect(1);
    EXPECT_EQ(pads.button(1, B::back, true, 0), Keys{});
    EXPECT_EQ(pads.button(1, B::start, true, 0), Keys{keys::esc});
    pads.button(1, B::back, false, 0);
    pads.button(1, B::start, false, 0);

    EXPECT_EQ(pads.button(1, B::start, true, 0), Keys{keys::enter});
    EXPECT_EQ(pads.button(1, B::back, true, 0), Keys{keys::esc});
    pads.button(1, B::back, false, 0);
    pads.button(1, B::start, false, 0);
    // Let go, Start is Enter again.
    EXPECT_EQ(press(pads, 1, B::start), Keys{keys::enter});
}

TEST(ControllerKeys, APressAndItsReleaseAreOneKey) {
    ControllerKeys pads;
    pads.connect(1);
    EXPECT_EQ(pads.button(1, B::south, true, 0), Keys{"w"});
    EXPECT_EQ(pads.button(1, B::south, true, 0), Keys{}) << "still held: no new press";
    EXPECT_EQ(pads.button(1, B::south, false, 0), Keys{});
    EXPECT_EQ(pads.button(1, B::south, false, 0), Keys{});
}

TEST(ControllerKeys, TheStickCountsPastItsDeadZone) {
    ControllerKeys pads;
    pads.connect(1);
    struct Step {
        int vertical;
        Keys keys;
    };
    const Step steps[] = {
        {-stick_dead_zone, {}},         // at the edge: still centred
        {stick_dead_zone, {}},          //
        {-stick_dead_zone - 1, {"1"}},  // up
        {-32768, {}},                   // further up: the same press
        {0, {}},                        // back to the centre: let go
        {32767, {"q"}},                 // down
        {-20000, {"1"}},                // straight across to up
        {stick_dead_zone / 2, {}},      // centred
    };
    for (const Step& step : steps)
        EXPECT_EQ(pads.stick(1, step.vertical, 0), step.keys) << "at " << step.vertical;
}

TEST(ControllerKeys, AHeldControlRepeatsAfterHalfASecondThenTwentyASecond) {
    ControllerKeys pads;
    pads.connect(1);
    EXPECT_FALSE(pads.next_repeat_ns());
    EXPECT_EQ(pads.button(1, B::dpad_up, true, 1000 * ms), Keys{"1"});
    EXPECT_EQ(pads.next_repeat_ns(), 1500 * ms);
    struct Look {
        std::int64_t at_ms;
        Keys keys;
    };
    const Look looks[] = {
        {1499, {}},
        {1500, {"1"}},
        {1549, {}},
        {1550, {"1"}},
        {1600, {"1"}},
        // A late look gives one repeat, and the next comes an interval on.
        {1900, {"1"}},
        {1949, {}},
        {1950, {"1"}},
    };
    for (const Look& look : looks)
        EXPECT_EQ(pads.repeats(look.at_ms * ms), look.keys) << "at " << look.at_ms << " ms";
    pads.button(1, B::dpad_up, false, 1960 * ms);
    EXPECT_FALSE(pads.next_repeat_ns());
    EXPECT_EQ(pads.repeats(5000 * ms), Keys{});
}

TEST(ControllerKeys, BackHeldAloneNeverRepeatsIntoAKey) {
    ControllerKeys pads;
    pads.connect(1);
    pads.button(1, B::back, true, 0);
    EXPECT_EQ(pads.repeats(2000 * ms), Keys{});
}

TEST(ControllerKeys, SetsAreTakenInOrderAndFreedWhenAControllerGoes) {
    ControllerKeys pads;
    for (int id = 1; id <= 4; ++id) ASSERT_TRUE(pads.connect(id));
    EXPECT_FALSE(pads.connect(5)) << "a fifth controller has no set";
    EXPECT_EQ(press(pads, 5, B::south), Keys{});

    pads.button(1, B::south, true, 0);
    pads.disconnect(1);
    EXPECT_FALSE(pads.connected(1));
    EXPECT_EQ(pads.repeats(2000 * ms), Keys{}) << "a control held while pulled out stops";
    EXPECT_EQ(press(pads, 1, B::south), Keys{});

    ASSERT_TRUE(pads.connect(9));
    EXPECT_EQ(pads.set_of(9), 0) << "the freed set goes to the next one plugged in";
    EXPECT_EQ(press(pads, 9, B::south), Keys{"w"}) << "and it starts with nothing held";

    for (int id : {2, 3, 4, 9}) pads.disconnect(id);
    EXPECT_FALSE(pads.any_connected());
}

TEST(ControllerKeys, ASnapshotGivesTheChangesSinceTheLastOne) {
    ControllerKeys pads;
    pads.connect(0);
    const auto bit = [](B control) { return std::uint32_t(1) << int(control); };
    EXPECT_EQ(pads.snapshot(0, bit(B::south) | bit(B::north), 0, 0), (Keys{"w", "y"}));
    EXPECT_EQ(pads.snapshot(0, bit(B::south) | bit(B::north), 0, 0), Keys{});
    EXPECT_EQ(pads.snapshot(0, bit(B::south), 30000, 0), Keys{"q"});
    // The stick's own bits in a snapshot are ignored: the axis says it.
    EXPECT_EQ(pads.snapshot(0, bit(B::stick_up), 0, 0), Keys{});
    EXPECT_EQ(pads.snapshot(0, bit(B::back), 0, 0), Keys{});
    EXPECT_EQ(pads.snapshot(0, bit(B::back) | bit(B::start), 0, 0), Keys{keys::esc});
}

}  // namespace
}  // namespace bkt
