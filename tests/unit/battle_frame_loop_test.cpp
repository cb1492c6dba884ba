#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "battle/battle_stages.h"
#include "battle_test_support.h"

namespace bkt {
namespace {

using testing::BattleBench;

struct GateCase {
    float pace;
    float pass_count;
    int passes;
    std::size_t updates;
};

TEST(FrameLoop, ThePaceGateRunsOneWorldUpdateEveryPacePasses) {
    const GateCase cases[] = {
        {1, 0, 5, 5},
        {2.5f, 0, 9, 3},  // at the third pass of each three
        {3, 0, 9, 3},
        {0.6f, 0, 4, 4},  // below 1: every pass
        {4, 4, 1, 1},     // already at pace: the next pass runs it
        {4, 9, 5, 2},     // left over from an interrupted battle
        // The highest pace a settings file is held at, 2^24: the single-precision
        // counter still counts every whole number up to it.
        {16777216, 16777213, 3, 1},
        {16777215, 16777213, 2, 1},
    };
    for (const GateCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "pace " << c.pace << " count " << c.pass_count);
        BattleBench bench;
        bench.game.pace = c.pace;
        bench.game.battle.pass_count = c.pass_count;
        for (int i = 0; i < c.passes; ++i) ASSERT_EQ(frame_pass(bench.game), std::nullopt);
        EXPECT_EQ(bench.events("world_update").size(), c.updates);
    }
}

TEST(FrameLoop, ADeathEndsThePassAtOnce) {
    BattleBench bench;
    bench.fighter(1).shot(1) = {'N', 80, 284};  // at 288 after the move: fighter 2 dies
    bench.fighter(3).actions_left = 0;
    bench.press("1");
    EXPECT_EQ(frame_pass(bench.game), std::nullopt);
    EXPECT_EQ(bench.events("death").size(), 1u);
    // No lockout, no key read: the next pass begins afresh.
    EXPECT_EQ(bench.fighter(3).move_request, 0);
    EXPECT_EQ(bench.machine.key_buffer().size(), 1u);
    EXPECT_TRUE(bench.events("key").empty());
    frame_pass(bench.game);
    EXPECT_EQ(bench.events("key").size(), 1u);
    EXPECT_EQ(bench.fighter(3).move_request, lockout_request);
}

TEST(FrameLoop, AWinningTeamLeavesForTheBanner) {
    struct WinCase {
        float team_one;
        float team_two;
        int winner;
    };
    for (const WinCase& c : {WinCase{3, 1, 1}, WinCase{0, 3, 2}}) {
        BattleBench bench;
        bench.game.kills_to_win = 3;
        bench.game.battle.team_one_kills = c.team_one;
        bench.game.battle.team_two_kills = c.team_two;
        bench.press("1");
        EXPECT_EQ(frame_pass(bench.game), Stage::winner_banner);
        EXPECT_EQ(bench.game.winning_team, c.winner);
        EXPECT_EQ(bench.game.battle.pass_count, 0);
        EXPECT_EQ(bench.machine.key_buffer().size(), 1u);
    }
}

TEST(FrameLoop, TheLoopRunsPassesUntilAStageIsChosen) {
    BattleBench bench;
    bench.game.pace = 3;
    bench.game.kills_to_win = 1;
    bench.fighter(2).shot(1) = {'N', 80, 41};  // reaches 33, fighter 1's window, in two updates
    EXPECT_EQ(frame_loop(bench.game), Stage::winner_banner);
    EXPECT_EQ(bench.game.winning_team, 2);
    EXPECT_EQ(bench.events("world_update").size(), 2u);  // the third is cut short
}

TEST(FrameLoop, ALoopThatNeverEndsFailsAtTheTestHostsLimit) {
    // Nobody fires and 99 kills win: the loop would run for ever. The test host
    // stops it after 5 virtual seconds with a failure naming the test and the time.
    EXPECT_NONFATAL_FAILURE(
        {
            BattleBench bench(1, 5'000'000'000);
            EXPECT_THROW(frame_loop(bench.game), HostStop);
            EXPECT_GE(bench.machine.now_ns(), 5'000'000'000);
            EXPECT_LT(bench.machine.now_ns(), 5'100'000'000);
        },
        "FrameLoop.ALoopThatNeverEndsFailsAtTheTestHostsLimit ran 5.0");
}

struct EdgeCase {
    int slot;
    int mode;
    float x;
    int erase_left_x;
    int erase_right_x;
};

TEST(FrameLoop, ShotsAtTheSidesAreErasedAndFreed) {
    const EdgeCase cases[] = {
        {1, 1, 315, 312, 318}, {1, 1, 318, 312, 318}, {2, 1, 5, 3, 7}, {2, 1, 2, 3, 7},
        {3, 2, 3, 2, 7},       {4, 3, 318, 312, 319}, {4, 4, 5, 2, 7},
    };
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "fighter " << c.slot << " mode " << c.mode << " x " << c.x);
        BattleBench bench(c.mode);
        bench.game.pace = 100;
        bench.machine.filled_box(0, 90, 319, 110, 7);
        bench.fighter(c.slot).shot(2) = {'N', 100, c.x};
        frame_pass(bench.game);
        const Shot& shot = bench.fighter(c.slot).shot(2);
        EXPECT_EQ(shot.state, 'F');
        EXPECT_EQ(shot.x, 0);
        EXPECT_EQ(shot.y, 0);
        for (int y : {98, 102}) {
            EXPECT_EQ(bench.pixel(c.erase_left_x, y), 0);
            EXPECT_EQ(bench.pixel(c.erase_right_x, y), 0);
        }
        // Rows y-2 to y+2 only; beside the box the shot's own strokes may remain,
        // so look at the row below the shot.
        EXPECT_EQ(bench.pixel(c.erase_left_x, 97), 7);
        EXPECT_EQ(bench.pixel(c.erase_right_x, 103), 7);
        EXPECT_EQ(bench.pixel(c.erase_left_x - 1, 102), 7);
        if (c.erase_right_x < 319) {
            EXPECT_EQ(bench.pixel(c.erase_right_x + 1, 102), 7);
        }
    }
}

TEST(FrameLoop, ShotsShortOfTheSidesFlyOn) {
    struct Case {
        int slot;
        int mode;
        float x;
    };
    for (const Case& c : {Case{1, 1, 314}, Case{2, 1, 6}, Case{4, 3, 314}, Case{4, 4, 6},
                          Case{4, 1, 2}}) {  // fighter 4's side test only in modes 3 and 4
        SCOPED_TRACE(::testing::Message() << "fighter " << c.slot << " mode " << c.mode);
        BattleBench bench(c.mode);
        bench.game.pace = 100;
        bench.fighter(c.slot).shot(1) = {'N', 100, c.x};
        frame_pass(bench.game);
        EXPECT_EQ(bench.fighter(c.slot).shot(1).state, 'N');
        EXPECT_EQ(bench.fighter(c.slot).shot(1).x, c.x);
    }
}

TEST(FrameLoop, ShotsInFlightAreDrawnYellowPointingTheirWay) {
    BattleBench bench(4);
    bench.game.pace = 100;
    bench.fighter(1).shot(1) = {'N', 100, 150};
    bench.fighter(4).shot(2) = {'N', 120, 150};
    bench.fighter(2).shot(2) = {'F', 0, 0};
    frame_pass(bench.game);
    // Right-flying: the ring from x-2 to x+1, its point at x+1 on row y-1.
    EXPECT_EQ(bench.pixel(151, 99), 14);
    EXPECT_EQ(bench.pixel(148, 99), 14);
    EXPECT_EQ(bench.pixel(152, 99), 0);
    // Left-flying: mirrored.
    EXPECT_EQ(bench.pixel(149, 119), 14);
    EXPECT_EQ(bench.pixel(152, 119), 14);
    EXPECT_EQ(bench.pixel(148, 119), 0);
}

struct FigureCase {
    int slot;
    int mode;
    int probe_x;  // a pixel of the gun row that the fighter draws in a colour
    int colour;
};

TEST(FrameLoop, GuardedFightersAreDrawnWhite) {
    const FigureCase cases[] = {
        {1, 1, 34, 12}, {2, 1, 289, 14}, {3, 2, 239, 14}, {4, 3, 84, 14}, {4, 4, 189, 14},
    };
    for (const FigureCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "fighter " << c.slot << " mode " << c.mode);
        for (float guard : {0.0f, 5.0f}) {
            BattleBench bench(c.mode);
            bench.game.pace = 100;
            bench.fighter(c.slot).y = 90;
            bench.fighter(c.slot).guard_time = guard;
            frame_pass(bench.game);
            EXPECT_EQ(bench.pixel(c.probe_x, 90), guard > 0 ? 15 : c.colour) << guard;
        }
    }
}

TEST(FrameLoop, FightersNotTakingPartAreNotDrawn) {
    struct Case {
        int mode;
        std::vector<int> absent_x;
    };
    const Case cases[] = {{1, {239, 84, 189}}, {2, {84, 189}}, {3, {189}}, {4, {84}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        BattleBench bench(c.mode);
        bench.game.pace = 100;
        for (Fighter& f : bench.game.battle.fighters) f.guard_time = 5;
        frame_pass(bench.game);
        for (int x : c.absent_x) EXPECT_EQ(bench.pixel(x, 80), 0) << x;
    }
}

struct ArenaCase {
    int mode;
    int pad_x;
    bool drawn;
};

TEST(FrameLoop, TheArenaShowsPadsAndTopBoxesOfTheFightersTakingPart) {
    const ArenaCase cases[] = {
        {1, 29, true},   {1, 290, true}, {1, 240, false}, {1, 79, false},
        {1, 190, false}, {2, 240, true}, {2, 79, false},  {3, 79, true},
        {3, 190, false}, {4, 190, true}, {4, 79, false},  {4, 240, true},
    };
    for (const ArenaCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " pad " << c.pad_x);
        BattleBench bench(c.mode);
        bench.game.pace = 100;
        for (Fighter& f : bench.game.battle.fighters) f.y = 60;
        frame_pass(bench.game);
        const int white = c.drawn ? 15 : 0;
        // The bar from x-14 to x+14 on row 155 and the legs' feet 4 rows lower.
        EXPECT_EQ(bench.pixel(c.pad_x - 14, 155), white);
        EXPECT_EQ(bench.pixel(c.pad_x + 14, 155), white);
        EXPECT_EQ(bench.pixel(c.pad_x - 18, 159), white);
        EXPECT_EQ(bench.pixel(c.pad_x + 18, 159), white);
        EXPECT_EQ(bench.pixel(c.pad_x, 156), 0);
    }
    // The top boxes: green frames from x-10 to x+10 on rows 8 to 18.
    BattleBench bench(3);
    bench.game.pace = 100;
    frame_pass(bench.game);
    for (int box_x : {30, 285, 235, 79}) {
        SCOPED_TRACE(box_x);
        EXPECT_EQ(bench.pixel(box_x - 10, 8), 2);
        EXPECT_EQ(bench.pixel(box_x + 10, 18), 2);
        EXPECT_EQ(bench.pixel(box_x - 10, 13), 2);
    }
    EXPECT_EQ(bench.pixel(175, 18), 0);  // fighter 4's right-hand box is not drawn in mode 3
}

TEST(FrameLoop, TheBorderLinesAreRedrawnEveryPass) {
    BattleBench bench;
    bench.game.pace = 100;
    bench.machine.filled_box(0, 0, 319, 199, 0);
    frame_pass(bench.game);
    for (int y : {5, 80, 160}) {
        EXPECT_EQ(bench.pixel(5, y), 15);
        EXPECT_EQ(bench.pixel(315, y), 15);
    }
    EXPECT_EQ(bench.pixel(5, 161), 0);
    EXPECT_EQ(bench.pixel(100, 5), 0);  // the top edge comes only with a world update
}

}  // namespace
}  // namespace bkt
