/*
 * Steps a battle one world_update at a time and checks positions, counters, pixels, results and
 * trace output against hand-worked numbers. A test builds a BattleBench for the match mode it
 * needs, which leaves the fighters at y 80, falling at 2 with two actions, then overwrites the few
 * fields it studies and calls world_update. The table-driven tests build a fresh bench for each
 * row, so no state passes between rows. Flying shots take two calls: world_update moves them, and
 * retire_shots_at_edges, called separately here, frees those that have reached a side.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "battle_test_support.h"

namespace bkt {
namespace {

using testing::BattleBench;

// Recognises the state a top-out leaves: back at y 20, heading down, with two actions again. A
// fighter that merely reaches 20 while rising does not match, since its direction is still 'U'.
bool topped_out(const Fighter& f) {
    return f.y == 20 && f.bounce_dir == 'D' && f.actions_left == 2;
}

struct BounceCase {
    float speed;
    // Updates from y 20 down to the turn and back up, counting the one that tops out. At speed 1
    // that is 130 down to 150 and 131 up, because 20 itself is no top-out and the fighter must
    // reach 19: 261 in total.
    int updates;
    // The greatest y seen, as y grows downwards. Speed 3 goes from 149 to 152 on its 44th update
    // and needs 45 more to top out, which gives 89.
    float lowest_y;
};

TEST(WorldUpdate, AFullBounceTakesTheSameNumberOfUpdatesAtEachSpeed) {
    const BounceCase cases[] = {{1, 261, 150}, {2, 131, 150}, {3, 89, 152}};
    for (const BounceCase& c : cases) {
        SCOPED_TRACE(c.speed);
        BattleBench bench;
        Fighter& f = bench.fighter(1);
        f.y = 20;
        f.bounce_speed = c.speed;
        // Without actions topped_out is false at the starting y of 20, and stays so until a
        // top-out refills them to 2.
        f.actions_left = 0;
        int updates = 0;
        float lowest = f.y;
        do {
            ASSERT_EQ(world_update(bench.game), WorldUpdateResult::finished);
            ++updates;
            lowest = std::max(lowest, f.y);
            // Stops the test if the fighter never tops out; the loop has no other bound.
            ASSERT_LT(updates, 1000);
        } while (!topped_out(f));
        EXPECT_EQ(updates, c.updates);
        EXPECT_EQ(lowest, c.lowest_y);
        EXPECT_EQ(f.bounce_speed, c.speed);
    }
}

struct TurnCase {
    float y;
    char dir;
    float speed;
    float y_after;
    char dir_after;
    // Whether this update also refills the actions to 2 and clears both requests. A turn at the
    // pad does neither.
    bool tops_out;
};

TEST(WorldUpdate, FightersTurnAtThePadAndTopOutAtTheTop) {
    const TurnCase cases[] = {
        {149, 'D', 3, 152, 'U', false},  // turns at 152, never lower
        {148, 'D', 2, 150, 'U', false}, {147, 'D', 2, 149, 'D', false},
        {21, 'U', 3, 20, 'D', true},   // moves to 18 and is put back to 20
        {20, 'U', 1, 20, 'D', true},   // 19 is a top-out
        {22, 'U', 2, 20, 'U', false},  // 20 is not: it tops out one update later
        {150, 'U', 1, 149, 'U', false},
    };
    for (const TurnCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.y << c.dir << c.speed);
        BattleBench bench;
        Fighter& f = bench.fighter(1);
        f.y = c.y;
        f.bounce_dir = c.dir;
        f.bounce_speed = c.speed;
        f.actions_left = 0;
        // Both requests start at lockout_request, so the checks below can tell a top-out, which
        // sets them to 0, from an update that leaves them alone.
        f.move_request = lockout_request;
        f.fire_request = lockout_request;
        world_update(bench.game);
        EXPECT_EQ(f.y, c.y_after);
        EXPECT_EQ(f.bounce_dir, c.dir_after);
        EXPECT_EQ(f.bounce_speed, c.speed);
        EXPECT_EQ(f.actions_left, c.tops_out ? 2 : 0);
        EXPECT_EQ(f.move_request, c.tops_out ? 0 : lockout_request);
        EXPECT_EQ(f.fire_request, c.tops_out ? 0 : lockout_request);
    }
}

// The bench's speed of 2 takes the fighter from 22 to exactly 20, which is not yet past the top,
// so its one action stays. The next update would reach 18: it is put back to 20, turned downwards
// and given two actions.
TEST(WorldUpdate, AFighterAtTwentyTwoRisingAtTwoTopsOutOnTheSecondUpdate) {
    BattleBench bench;
    Fighter& f = bench.fighter(2);
    f.y = 22;
    f.bounce_dir = 'U';
    f.actions_left = 1;
    world_update(bench.game);
    EXPECT_EQ(f.y, 20);
    EXPECT_EQ(f.actions_left, 1);
    world_update(bench.game);
    EXPECT_TRUE(topped_out(f));
}

// Mode 1 is played without fighters 3 and 4, yet their bounce goes on: 149 + 3 turns at 152, and
// 21 - 3 = 18 is put back to 20.
TEST(WorldUpdate, FightersThatDoNotTakePartStillMoveAndTurn) {
    BattleBench bench(1);
    bench.fighter(3).y = 149;
    bench.fighter(3).bounce_speed = 3;
    bench.fighter(4).y = 21;
    bench.fighter(4).bounce_dir = 'U';
    bench.fighter(4).bounce_speed = 3;
    world_update(bench.game);
    EXPECT_EQ(bench.fighter(3).y, 152);
    EXPECT_EQ(bench.fighter(3).bounce_dir, 'U');
    EXPECT_EQ(bench.fighter(4).y, 20);
    EXPECT_EQ(bench.fighter(4).bounce_dir, 'D');
}

struct ArrivalCase {
    int slot;
    int mode;
    int updates;
    // Where the shot is after the last update. Working back at 4 pixels an update, fighter 1
    // launches at 316 - 69 * 4 = 40 and flies right, while fighter 4 in mode 4 launches at 5 + 44
    // * 4 = 181 and flies left.
    float x_at_edge;
};

// A shot flies 4 pixels per update from its launch x and is freed by the frame
// loop only once it is at or past the side.
TEST(WorldUpdate, ShotsReachTheSidesAfterAFixedNumberOfUpdates) {
    const ArrivalCase cases[] = {
        {1, 1, 69, 316}, {2, 1, 69, 5}, {3, 2, 57, 3}, {4, 3, 57, 318}, {4, 4, 44, 5},
    };
    for (const ArrivalCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "fighter " << c.slot << " mode " << c.mode);
        BattleBench bench(c.mode);
        bench.freeze_fighters();
        // With its speed frozen at 0 the fighter stays at this height, which is also the height
        // the shot must keep.
        bench.fighter(c.slot).y = 60;
        fire_action(bench.game, c.slot);
        Shot& shot = bench.fighter(c.slot).shot(1);
        // Counting from 1 stops one update short. Fighter 1's shot is then at 40 + 68 * 4 = 312,
        // and the retire call below must leave it in flight.
        for (int i = 1; i < c.updates; ++i) world_update(bench.game);
        retire_shots_at_edges(bench.game);
        ASSERT_EQ(shot.state, 'N');
        world_update(bench.game);
        EXPECT_EQ(shot.x, c.x_at_edge);
        EXPECT_EQ(shot.y, 60);
        retire_shots_at_edges(bench.game);
        EXPECT_EQ(shot.state, 'F');
        EXPECT_EQ(shot.x, 0);
        EXPECT_EQ(shot.y, 0);
    }
}

TEST(WorldUpdate, FreeShotsDoNotMove) {
    BattleBench bench(4);
    bench.fighter(1).shot(2).x = 100;  // not in flight
    world_update(bench.game);
    EXPECT_EQ(bench.fighter(1).shot(2).x, 100);
}

TEST(WorldUpdate, FighterFoursShotsFlyOnlyInTheModesItTakesPartIn) {
    for (int mode = 1; mode <= 4; ++mode) {
        SCOPED_TRACE(mode);
        BattleBench bench(mode);
        bench.freeze_fighters();
        Shot& shot = bench.fighter(4).shot(1);
        // The order is state, y, x: this shot flies at y 60 from x 150.
        shot = {'N', 60, 150};
        world_update(bench.game);
        // Fighter 4 shoots right in mode 3 and left in mode 4. In modes 1 and 2 the shot stays put
        // although its state is 'N'.
        const float expected = mode == 3 ? 154 : mode == 4 ? 146 : 150;
        EXPECT_EQ(shot.x, expected);
    }
}

struct VictoryCase {
    float team_one;
    float team_two;
    std::int16_t kills_to_win;
    WorldUpdateResult result;
};

TEST(WorldUpdate, TheVictoryCheckEndsTheUpdateBeforeAnythingMoves) {
    const VictoryCase cases[] = {
        {0, 0, 1, WorldUpdateResult::finished},
        {1, 0, 1, WorldUpdateResult::team_one_won},
        {0, 1, 1, WorldUpdateResult::team_two_won},
        {1, 1, 1, WorldUpdateResult::team_two_won},  // team two is tested first
        {2, 0, 1, WorldUpdateResult::finished},      // equality, not "at least"
        {10, 9, 10, WorldUpdateResult::team_one_won},
        {98, 99, 99, WorldUpdateResult::team_two_won},
    };
    for (const VictoryCase& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.team_one << "/" << c.team_two << " of " << c.kills_to_win);
        BattleBench bench;
        bench.game.kills_to_win = c.kills_to_win;
        bench.game.battle.team_one_kills = c.team_one;
        bench.game.battle.team_two_kills = c.team_two;
        // Any value but 0 shows the reset, which must happen even when a victory cuts the update
        // short.
        bench.game.battle.pass_count = 7;
        EXPECT_EQ(world_update(bench.game), c.result);
        EXPECT_EQ(bench.game.battle.pass_count, 0);
        const bool ran_on = c.result == WorldUpdateResult::finished;
        // A finished update moves the fighter from 80 to 82 and takes its guard time from 0 to -1;
        // after a victory both keep their starting values.
        EXPECT_EQ(bench.fighter(1).y, ran_on ? 82 : 80);
        EXPECT_EQ(bench.fighter(1).guard_time, ran_on ? -1 : 0);
        // A cut-short update writes no world_update event.
        EXPECT_EQ(bench.events("world_update").size(), ran_on ? 1u : 0u);
    }
}

// Guard time drops by one per update and goes on below zero: 2 becomes -3 after five updates, 0
// becomes -5. Fighter 3 counts down too, though mode 1 does not use it.
TEST(WorldUpdate, GuardTimesFallWithoutFloor) {
    BattleBench bench;
    bench.fighter(3).guard_time = 2;
    for (int i = 0; i < 5; ++i) world_update(bench.game);
    EXPECT_EQ(bench.fighter(3).guard_time, -3);
    EXPECT_EQ(bench.fighter(1).guard_time, -5);
}

TEST(WorldUpdate, ThePaceBarEndsInOneBlackPixel) {
    BattleBench bench;
    bench.game.pace = 10;
    world_update(bench.game);
    for (int x = 5; x <= 14; ++x) EXPECT_EQ(bench.pixel(x, 3), 15) << x;
    EXPECT_EQ(bench.pixel(15, 3), 0);
    // When pace drops by more than one, the white beyond the new end stays,
    // except the pixel at 5 + pace.
    bench.game.pace = 7;
    // The bar is drawn over the old one without clearing it first: 5 to 11 are white, 12 turns
    // black, and 13 and 14 are left over from pace 10.
    world_update(bench.game);
    for (int x = 5; x <= 11; ++x) EXPECT_EQ(bench.pixel(x, 3), 15) << x;
    EXPECT_EQ(bench.pixel(12, 3), 0);
    EXPECT_EQ(bench.pixel(13, 3), 15);
    EXPECT_EQ(bench.pixel(14, 3), 15);
}

struct PipCase {
    int slot;
    int mode;
    int left_x;
    bool drawn;
};

TEST(WorldUpdate, ActionPipsShowActionsLeft) {
    // Fighter 4 has a place at 80 for mode 3 and another at 190 for mode 4. The rows marked false
    // check that a place stays untouched in a mode that does not use it.
    const PipCase cases[] = {
        {1, 1, 20, true},  {2, 1, 290, true},  {3, 2, 240, true}, {3, 1, 240, false},
        {4, 3, 80, true},  {4, 4, 190, true},  {4, 2, 80, false}, {4, 2, 190, false},
        {4, 4, 80, false}, {4, 3, 190, false},
    };
    struct Shown {
        float actions;
        int left_colour;
        int right_colour;
    };
    const Shown shown[] = {{2, 14, 14}, {1, 14, 0}, {0, 0, 0}};
    for (const PipCase& c : cases) {
        for (const Shown& s : shown) {
            SCOPED_TRACE(::testing::Message()
                         << "fighter " << c.slot << " mode " << c.mode << " actions " << s.actions);
            BattleBench bench(c.mode);
            // Paints the strip in colour 7 first, so that a pixel the update skips can be told
            // from one it draws black.
            bench.machine.filled_box(0, 165, 319, 180, 7);
            bench.fighter(c.slot).actions_left = s.actions;
            world_update(bench.game);
            for (int y : {170, 175}) {
                // Offsets 0 and 3 lie in the left block, 6 and 9 in the right one. With one action
                // the left block stays lit and the right one goes black.
                for (int dx : {0, 3}) {
                    EXPECT_EQ(bench.pixel(c.left_x + dx, y), c.drawn ? s.left_colour : 7);
                    EXPECT_EQ(bench.pixel(c.left_x + 6 + dx, y), c.drawn ? s.right_colour : 7);
                }
                // The gap between the blocks is black only when both are.
                EXPECT_EQ(bench.pixel(c.left_x + 4, y), c.drawn && s.actions == 0 ? 0 : 7);
            }
            EXPECT_EQ(bench.pixel(c.left_x, 169), 7);
            EXPECT_EQ(bench.pixel(c.left_x, 176), 7);
        }
    }
}

TEST(WorldUpdate, TheTraceDescribesEveryFighter) {
    BattleBench bench(3);
    bench.game.pace = 2.5f;
    bench.fighter(2).bounce_dir = 'U';
    bench.fighter(4).shot(2) = {'N', 70, 100};
    world_update(bench.game);
    const auto updates = bench.events("world_update");
    ASSERT_EQ(updates.size(), 1u);
    const auto& e = updates[0];
    EXPECT_EQ(e["pace"], 2.5);
    EXPECT_EQ(e["match_mode"], 3);
    EXPECT_EQ(e["kills"], nlohmann::json::array({0, 0}));
    ASSERT_EQ(e["fighters"].size(), 4u);
    // The JSON arrays count from 0 while fighter() and shot() count from 1, so entry 1 is fighter
    // 2, which rises from 80 to 78, and shots[1] of entry 3 is the shot set up above.
    EXPECT_EQ(e["fighters"][0]["y"], 82);
    EXPECT_EQ(e["fighters"][1]["y"], 78);
    EXPECT_EQ(e["fighters"][1]["dir"], "U");
    EXPECT_EQ(e["fighters"][0]["speed"], 2);
    EXPECT_EQ(e["fighters"][0]["actions"], 2);
    EXPECT_EQ(e["fighters"][0]["guard"], -1);
    EXPECT_EQ(e["fighters"][0]["move"], 0);
    EXPECT_EQ(e["fighters"][0]["fire"], 0);
    const auto& shot = e["fighters"][3]["shots"][1];
    EXPECT_EQ(shot["state"], "N");
    EXPECT_EQ(shot["x"], 104);
    EXPECT_EQ(shot["y"], 70);
    EXPECT_EQ(e["fighters"][3]["shots"][0]["state"], "F");
    EXPECT_FALSE(e.contains("death"));
}

}  // namespace
}  // namespace bkt
