/*
 * Checks what a fighter's actions do: changing the bounce speed up or down and firing a shot, with
 * at most two actions in a bounce. Some tests call the action functions directly on a fresh
 * BattleBench; others press keys and run frame_pass, so the request, the dispatch and the lockout
 * take part too. Results are read from the fighter's fields, the recorded events and the pixels
 * drawn. Where passes are run, a pace of 1000 keeps world updates away, so that nothing moves
 * between presses.
 */
#include <gtest/gtest.h>

#include "battle_test_support.h"

namespace bkt {
namespace {

using testing::BattleBench;

enum class Bounce { up, down };

struct SpeedCase {
    char dir;
    float speed;
    Bounce action;
    float speed_after;
};

TEST(BounceControl, UpAndDownChangeTheSpeedWithinOneToThree) {
    // The effect depends on the direction of travel: up raises the speed of a fighter going 'D' (2
    // to 3) and lowers it for one going 'U' (2 to 1), and down does the reverse. The cases
    // starting at 1 or 3 that would leave the range keep their speed.
    const SpeedCase cases[] = {
        {'D', 2, Bounce::up, 3},   {'D', 2, Bounce::down, 1}, {'U', 2, Bounce::up, 1},
        {'U', 2, Bounce::down, 3}, {'D', 3, Bounce::up, 3},   {'U', 3, Bounce::down, 3},
        {'U', 1, Bounce::up, 1},   {'D', 1, Bounce::down, 1}, {'D', 1, Bounce::up, 2},
    };
    for (const SpeedCase& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.dir << c.speed << (c.action == Bounce::up ? " up" : " down"));
        BattleBench bench;
        Fighter& f = bench.fighter(1);
        f.bounce_dir = c.dir;
        f.bounce_speed = c.speed;
        // Set beforehand so that the zero expected below shows the action cleared the request.
        f.move_request = c.action == Bounce::up ? 1 : -1;
        if (c.action == Bounce::up) {
            up_action(bench.game, 1);
        } else {
            down_action(bench.game, 1);
        }
        EXPECT_EQ(f.bounce_speed, c.speed_after);
        EXPECT_EQ(f.bounce_dir, c.dir);  // the action never turns the fighter
        EXPECT_EQ(f.actions_left, 1);    // used even when the speed stays
        EXPECT_EQ(f.move_request, 0);
        EXPECT_EQ(f.y, 80);  // motion only happens in the world update
    }
}

TEST(BounceControl, SoundsALowToneOnlyWithSoundOn) {
    // The switch reads the other way round from its name: 0 is sound on and gives one tone for
    // each of the two actions, 1 is silence.
    for (float sound_switch : {0.0f, 1.0f}) {
        BattleBench bench;
        bench.game.sound_switch = sound_switch;
        up_action(bench.game, 2);
        down_action(bench.game, 2);
        const auto tones = bench.events("tone");
        ASSERT_EQ(tones.size(), sound_switch == 0 ? 2u : 0u);
        for (const auto& t : tones) {
            EXPECT_EQ(t["freq"], 50);
            EXPECT_EQ(t["units"], 11);
        }
        EXPECT_EQ(bench.fighter(2).actions_left, 0);
    }
}

TEST(BounceControl, TheArrowIsDrawnBesideTheFighter) {
    for (const testing::PlaceInMode& c : testing::every_place) {
        const Place& p = place(c.id);
        SCOPED_TRACE(::testing::Message() << "fighter " << p.slot << " mode " << c.mode);
        const int arrow_x = int(p.arrow_x);
        BattleBench bench(c.mode);
        // A fixed height gives fixed rows: the upper arrow spans 49 to 52, its tip at 60 - 8, and
        // the lower one 68 to 71. They don't overlap, so the second action can be checked on the
        // same screen.
        bench.fighter(p.slot).y = 60;
        up_action(bench.game, p.slot);
        // Pointing down at the fighter, tip 8 rows above its pen point.
        for (auto [dx, y] : {std::pair{0, 52}, {0, 49}, {-2, 50}, {2, 50}})
            EXPECT_EQ(bench.pixel(arrow_x + dx, y), 14) << dx << "," << y;
        EXPECT_EQ(bench.pixel(arrow_x, 53), 0);
        down_action(bench.game, p.slot);
        // Pointing up, tip 8 rows below.
        for (auto [dx, y] : {std::pair{0, 68}, {0, 71}, {-2, 70}, {2, 70}})
            EXPECT_EQ(bench.pixel(arrow_x + dx, y), 14) << dx << "," << y;
        EXPECT_EQ(bench.pixel(arrow_x, 67), 0);
    }
}

// Fighter 4 does not take part in mode 2, so neither of its two places may show an arrow tip at
// row 52, yet the action is still counted.
TEST(BounceControl, FighterFourDrawsNoArrowWhereItDoesNotStand) {
    BattleBench bench(2);
    bench.fighter(4).y = 60;
    up_action(bench.game, 4);
    for (PlaceId id : {PlaceId::fighter_4_left, PlaceId::fighter_4_right})
        EXPECT_EQ(bench.pixel(int(place(id).arrow_x), 52), 0) << place(id).arrow_x;
    EXPECT_EQ(bench.fighter(4).actions_left, 1);
}

TEST(BounceControl, TwoActionsPerBounceThenLockedOutUntilTheTop) {
    BattleBench bench;
    // Three passes stay far below the pace, so no world update can move the fighter to the top of
    // its bounce and give the actions back.
    bench.game.pace = 1000;
    Fighter& f = bench.fighter(1);
    f.bounce_speed = 1;
    for (int press = 0; press < 3; ++press) {
        bench.press("1");
        frame_pass(bench.game);
    }
    EXPECT_EQ(f.bounce_speed, 3);
    EXPECT_EQ(f.actions_left, 0);
    EXPECT_EQ(bench.events("action").size(), 2u);
    // The first two presses take the speed from 1 to 3. The third only adds 1 to a request already
    // at the lockout value, so no third action is recorded.
    EXPECT_EQ(f.move_request, lockout_request + 1);
}

struct FireCase {
    char shot_1;
    char shot_2;
    int used;  // 0: the press is spent
};

TEST(Firing, LaunchesFromTheFirstFreeSlot) {
    const FireCase cases[] = {{'F', 'F', 1}, {'F', 'N', 1}, {'N', 'F', 2}, {'N', 'N', 0}};
    for (const FireCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.shot_1 << c.shot_2);
        BattleBench bench;
        bench.game.sound_switch = 0;
        Fighter& f = bench.fighter(1);
        f.actions_left = 1;
        f.fire_request = 1;
        // The fields run state, y, x. An x of 150 is far from the launch position of 40, which
        // tells a shot left alone from a new one.
        const Shot busy{'N', 33, 150};
        f.shot(1) = c.shot_1 == 'N' ? busy : Shot{};
        f.shot(2) = c.shot_2 == 'N' ? busy : Shot{};
        fire_action(bench.game, 1);
        EXPECT_EQ(f.fire_request, 0);
        const auto tones = bench.events("tone");
        // With both slots in flight the request is cleared, but no action is used, no tone sounds
        // and neither shot is replaced.
        if (c.used == 0) {
            EXPECT_EQ(f.actions_left, 1);  // kept for later in the bounce
            EXPECT_TRUE(tones.empty());
            EXPECT_EQ(f.shot(1).x, 150);
            EXPECT_EQ(f.shot(2).x, 150);
            continue;
        }
        EXPECT_EQ(f.actions_left, 0);
        ASSERT_EQ(tones.size(), 1u);
        EXPECT_EQ(tones[0]["freq"], 40);
        EXPECT_EQ(tones[0]["units"], 22);
        const Shot& launched = f.shot(c.used);
        EXPECT_EQ(launched.state, 'N');
        EXPECT_EQ(launched.x, 40);
        EXPECT_EQ(launched.y, 80);
        // 3 - used gives the other slot, 2 for 1 and 1 for 2. It must still hold its busy shot at
        // 150 or be empty at 0.
        const Shot& other = f.shot(3 - c.used);
        EXPECT_EQ(other.x, (c.used == 1 ? c.shot_2 : c.shot_1) == 'N' ? 150 : 0);
    }
}

TEST(Firing, EachFighterLaunchesFromItsOwnX) {
    for (const testing::PlaceInMode& c : testing::every_place) {
        const Place& p = place(c.id);
        SCOPED_TRACE(::testing::Message() << "fighter " << p.slot << " mode " << c.mode);
        BattleBench bench(c.mode);
        bench.fighter(p.slot).y = 47;
        fire_action(bench.game, p.slot);
        EXPECT_EQ(bench.fighter(p.slot).shot(1).x, p.launch_x);
        EXPECT_EQ(bench.fighter(p.slot).shot(1).y, 47);
        EXPECT_EQ(bench.pixel(int(p.launch_x), 47), 0);  // nothing is drawn at launch
    }
}

TEST(Firing, AShotKeepsItsHeightWhileTheFighterBounces) {
    BattleBench bench;
    bench.fighter(1).fire_request = 1;
    request_dispatch(bench.game);
    // Calling world_update directly bypasses the pace gate. Ten updates take the fighter from 80
    // to 100, 2 rows each, and the shot from x 40 to 80, 4 columns each, while its y stays at 80.
    for (int i = 0; i < 10; ++i) world_update(bench.game);
    EXPECT_EQ(bench.fighter(1).y, 100);
    EXPECT_EQ(bench.fighter(1).shot(1).y, 80);
    EXPECT_EQ(bench.fighter(1).shot(1).x, 80);
}

TEST(Firing, TwoShotsInOneBounceUseBothActions) {
    BattleBench bench;
    bench.game.pace = 1000;
    // The third press comes when both actions are used and both slots are in flight, so only two
    // actions are recorded.
    for (int press = 0; press < 3; ++press) {
        bench.press("w");
        frame_pass(bench.game);
    }
    const Fighter& f = bench.fighter(1);
    EXPECT_EQ(f.shot(1).state, 'N');
    EXPECT_EQ(f.shot(2).state, 'N');
    EXPECT_EQ(f.actions_left, 0);
    EXPECT_EQ(bench.events("action").size(), 2u);
}

}  // namespace
}  // namespace bkt
