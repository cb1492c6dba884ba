/*
 * Checks how a key press becomes an action within a pass of the frame loop. key_step adds to a
 * fighter's move or fire request, or changes the pace, the sound switch or the stage;
 * request_dispatch then runs the pending requests as actions and clears them. A lockout value far
 * below zero, written before the key is read, keeps a fighter with no actions left from acting.
 * The cases run these steps singly or through frame_pass, where the world update comes before the
 * key and the dispatch after it.
 */
#include <gtest/gtest.h>

#include "battle_test_support.h"
#include "machine/key_buffer.h"

namespace bkt {
namespace {

using testing::BattleBench;

// The requests are those expected after one press that started from zero. The other three fighters
// must stay at zero, so a key that reached two fighters would fail.
struct RequestKeyCase {
    std::string key;
    int slot;
    float move_request;
    float fire_request;
};

TEST(KeyStep, EachFighterKeyChangesOneRequest) {
    const RequestKeyCase cases[] = {
        {"1", 1, 1, 0},         {"q", 1, -1, 0},       {"w", 1, 0, 1},  {keys::up, 2, 1, 0},
        {keys::down, 2, -1, 0}, {keys::left, 2, 0, 1}, {"p", 3, 1, 0},  {"l", 3, -1, 0},
        {"k", 3, 0, 1},         {"d", 4, 1, 0},        {"c", 4, -1, 0}, {keys::space, 4, 0, 1},
    };
    for (const RequestKeyCase& c : cases) {
        SCOPED_TRACE(c.key);
        BattleBench bench(4);
        bench.press(c.key);
        EXPECT_EQ(key_step(bench.game), std::nullopt);
        for (int slot = 1; slot <= 4; ++slot) {
            const Fighter& f = bench.fighter(slot);
            EXPECT_EQ(f.move_request, slot == c.slot ? c.move_request : 0) << slot;
            EXPECT_EQ(f.fire_request, slot == c.slot ? c.fire_request : 0) << slot;
        }
        EXPECT_EQ(bench.game.battle.key, c.key);
    }
}

// Letters are matched by case: "q", "w", "p", "m" and "r" act, while their capitals do nothing.
TEST(KeyStep, KeysOutsideTheTableDoNothing) {
    for (const std::string& key :
         {std::string("Q"), std::string("W"), std::string("P"), std::string("M"), std::string("R"),
          keys::right, keys::enter, std::string("x"), std::string("H"), std::string("0")}) {
        SCOPED_TRACE(key);
        BattleBench bench(4);
        // A pace of 5 has room to move both ways; from 1, a "+" would end at 1 again and go
        // unnoticed.
        bench.game.pace = 5;
        bench.press(key);
        EXPECT_EQ(key_step(bench.game), std::nullopt);
        for (const Fighter& f : bench.game.battle.fighters) {
            EXPECT_EQ(f.move_request, 0);
            EXPECT_EQ(f.fire_request, 0);
        }
        EXPECT_EQ(bench.game.pace, 5);
        EXPECT_EQ(bench.game.sound_switch, 1);
    }
}

TEST(KeyStep, NoKeyReadsAsTheEmptyTextAndIsNotTraced) {
    BattleBench bench;
    // The old key is planted to show that key_step overwrites it when nothing is pressed, so one
    // press is not read again in a later pass.
    bench.game.battle.key = "q";
    EXPECT_EQ(key_step(bench.game), std::nullopt);
    EXPECT_EQ(bench.game.battle.key, "");
    EXPECT_TRUE(bench.events("key").empty());
}

TEST(KeyStep, KeysAreTracedByName) {
    BattleBench bench;
    for (const std::string& key : {keys::up, keys::esc, std::string("w")}) {
        bench.press(key);
        key_step(bench.game);
    }
    const auto keys_read = bench.events("key");
    ASSERT_EQ(keys_read.size(), 3u);
    EXPECT_EQ(keys_read[0]["key"], "up");
    EXPECT_EQ(keys_read[1]["key"], "esc");
    EXPECT_EQ(keys_read[2]["key"], "w");
}

// A stage in the return value tells the caller to leave the battle, while std::nullopt lets the
// pass go on.
TEST(KeyStep, ResetAndExitLeaveTheBattle) {
    BattleBench bench;
    bench.press("r");
    EXPECT_EQ(key_step(bench.game), Stage::setup_menu);
    bench.press(keys::esc);
    EXPECT_EQ(key_step(bench.game), Stage::save_and_exit);
}

// The fighter is drawn in its colour before the key is read, and the white of a guarded fighter
// comes after. Leaving at the key step therefore keeps colour 12 on the screen and the move
// request of 1 undispatched.
TEST(KeyStep, ResetLeavesTheRestOfThePassUnrun) {
    BattleBench bench;
    bench.game.pace = 100;
    bench.fighter(1).move_request = 1;  // would run at the dispatch
    bench.fighter(1).guard_time = 5;
    bench.press("r");
    EXPECT_EQ(frame_pass(bench.game), Stage::setup_menu);
    EXPECT_EQ(bench.fighter(1).move_request, 1);
    EXPECT_TRUE(bench.events("action").empty());
    EXPECT_EQ(bench.pixel(34, 80), 12);  // drawn in colour, not yet white
}

TEST(KeyStep, TheSoundKeyTogglesTheSwitch) {
    for (float start : {0.0f, 1.0f}) {
        BattleBench bench;
        bench.game.sound_switch = start;
        bench.press("m");
        key_step(bench.game);
        // The toggle is 1 minus the old value, so two presses return to the start.
        EXPECT_EQ(bench.game.sound_switch, 1 - start);
        bench.press("m");
        key_step(bench.game);
        EXPECT_EQ(bench.game.sound_switch, start);
    }
}

struct PaceCase {
    float pace;
    std::string key;
    float pace_after;
};

TEST(KeyStep, PlusAndMinusChangePaceWhichStaysAtOneOrMore) {
    // "+" lowers the pace by 1 and "-" raises it. Just a result of 0 or less is lifted to 1: 0.5
    // goes to -0.5 and then 1, but 1.6 goes to 0.6 and stays there. The upper limit is applied
    // after the step, so 1e30 with "+" ends at 16777216 and not one below. A float cannot hold
    // 16777217, so a counter adding 1 would stick at 2^24 and could not reach a larger pace.
    const PaceCase cases[] = {
        {1, "+", 1},
        {1.6f, "+", 1.6f - 1},
        {2, "+", 1},
        {0.5f, "+", 1},
        {5, "-", 6},
        {0.6f, "-", 1.6f},
        {146.7f, "-", 147.7f},
        {0, "", 1},  // a pace of 0 or less becomes 1 in
                     // every pass
        {-3, "", 1},
        // The pass counter stops at 2^24: the pace stays where it can reach.
        {16777216, "-", 16777216},
        {16777215, "-", 16777216},
        {16777216, "+", 16777215},
        {1e30f, "+", 16777216},
        {1e30f, "-", 16777216},
    };
    for (const PaceCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.pace << " " << c.key);
        BattleBench bench;
        bench.game.pace = c.pace;
        if (!c.key.empty()) bench.press(c.key);
        key_step(bench.game);
        request_dispatch(bench.game);
        EXPECT_EQ(bench.game.pace, c.pace_after);
    }
}

// Turns the traced actions into short texts in the order they ran, slot first, so fighter 2 moving
// up reads "2up".
std::vector<std::string> actions_run(const BattleBench& bench) {
    std::vector<std::string> run;
    for (const auto& e : bench.events("action"))
        run.push_back(std::to_string(e["fighter"].get<int>()) + e["kind"].get<std::string>());
    return run;
}

// Fighter 2 goes first, then 1, 3 and 4, and each one moves before it fires. The fire request of 3
// gives a single "2fire" and is then cleared to 0, so extra presses are not saved for later
// passes.
TEST(RequestDispatch, RunsThePendingActionsInItsFixedOrder) {
    BattleBench bench(4);
    bench.fighter(1).move_request = -1;
    bench.fighter(1).fire_request = 1;
    bench.fighter(2).move_request = 1;
    bench.fighter(2).fire_request = 3;
    bench.fighter(3).move_request = -1;
    bench.fighter(3).fire_request = 1;
    bench.fighter(4).move_request = 1;
    bench.fighter(4).fire_request = 1;
    request_dispatch(bench.game);
    EXPECT_EQ(actions_run(bench), (std::vector<std::string>{"2up", "2fire", "1down", "1fire",
                                                            "3down", "3fire", "4up", "4fire"}));
    for (const Fighter& f : bench.game.battle.fighters) {
        EXPECT_EQ(f.move_request, 0);
        EXPECT_EQ(f.fire_request, 0);
    }
}

TEST(RequestDispatch, FighterTwoIsDispatchedBeforeFighterOne) {
    BattleBench bench;
    bench.fighter(1).move_request = 1;
    bench.fighter(2).move_request = -1;
    request_dispatch(bench.game);
    EXPECT_EQ(actions_run(bench), (std::vector<std::string>{"2down", "1up"}));
}

// Fighter 3 is dispatched from mode 2 on and fighter 4 from mode 3 on. A fighter that is passed
// over does not have its request cleared, so the 1 and the 2 are still there afterwards.
TEST(RequestDispatch, FightersNotTakingPartKeepTheirRequests) {
    struct ModeCase {
        int mode;
        std::vector<std::string> run;
    };
    const ModeCase cases[] = {{1, {}}, {2, {"3up"}}, {3, {"3up", "4fire"}}, {4, {"3up", "4fire"}}};
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.mode);
        BattleBench bench(c.mode);
        bench.fighter(3).move_request = 1;
        bench.fighter(4).fire_request = 2;
        request_dispatch(bench.game);
        EXPECT_EQ(actions_run(bench), c.run);
        EXPECT_EQ(bench.fighter(3).move_request, c.mode >= 2 ? 0 : 1);
        EXPECT_EQ(bench.fighter(4).fire_request, c.mode >= 3 ? 0 : 2);
    }
}

// A move needs exactly 1 or -1, so two presses of the same move key before a dispatch cancel the
// move. Fire differs: a request of 2 or 3 still fires once.
TEST(RequestDispatch, RequestsOtherThanPlusOrMinusOneRunNoMoveAction) {
    BattleBench bench;
    bench.fighter(1).move_request = 2;
    bench.fighter(2).move_request = -2;
    bench.fighter(2).fire_request = 0;
    request_dispatch(bench.game);
    EXPECT_TRUE(actions_run(bench).empty());
}

struct LockoutCase {
    std::string key;
    float move_request;
    float fire_request;
};

// The lockout value is -1000 and is written before the key step, which then adds its 1: the up key
// gives -999 and the down key -1001. Neither is a valid move, and a negative fire request does not
// fire. Rewriting the value in the next pass keeps repeated presses from counting up towards a
// valid request.
TEST(Lockout, AFighterWithNoActionsLeftCannotAct) {
    const LockoutCase cases[] = {
        {"1", -999, -1000}, {"q", -1001, -1000}, {"w", -1000, -999}, {"", -1000, -1000}};
    for (const LockoutCase& c : cases) {
        SCOPED_TRACE(c.key);
        BattleBench bench;
        bench.game.pace = 100;  // no world update in these passes
        bench.fighter(1).actions_left = 0;
        if (!c.key.empty()) bench.press(c.key);
        frame_pass(bench.game);
        EXPECT_EQ(bench.fighter(1).move_request, c.move_request);
        EXPECT_EQ(bench.fighter(1).fire_request, c.fire_request);
        EXPECT_TRUE(bench.events("action").empty());
        // The next pass writes the lockout value again.
        frame_pass(bench.game);
        EXPECT_EQ(bench.fighter(1).move_request, lockout_request);
        EXPECT_EQ(bench.fighter(1).fire_request, lockout_request);
    }
}

// Fighter 4 takes no part in mode 1 and is locked all the same, while fighter 3, which has actions
// left, keeps its request of 0.
TEST(Lockout, AppliesToEverySlotInEveryMode) {
    BattleBench bench(1);
    bench.game.pace = 100;
    bench.fighter(4).actions_left = 0;
    frame_pass(bench.game);
    EXPECT_EQ(bench.fighter(4).move_request, lockout_request);
    EXPECT_EQ(bench.fighter(3).move_request, 0);
}

// The update must free the fighter before the key is read. The request then starts from 0 and
// becomes 1, a valid move; from -1000 it would become -999 and nothing would run. The count began
// at 0, so the 1 left after the action shows that the update refilled it.
TEST(Lockout, ATopOutFreesTheFighterInTheSamePass) {
    BattleBench bench;
    Fighter& f = bench.fighter(1);
    f.y = 21;
    f.bounce_dir = 'U';
    f.bounce_speed = 3;
    f.actions_left = 0;
    f.move_request = lockout_request;
    f.fire_request = lockout_request;
    bench.press("1");
    frame_pass(bench.game);  // pace 1: the world update tops it out first
    EXPECT_EQ(actions_run(bench), (std::vector<std::string>{"1up"}));
    EXPECT_EQ(f.actions_left, 1);
}

}  // namespace
}  // namespace bkt
