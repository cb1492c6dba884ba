/*
 * Checks what battle_setup leaves behind before the frame loop starts: a reset state, random
 * starting heights, the score line and labels, and the wait for a typed line. Enter has to be
 * queued before the call, because a wait with no key ends in HostStop. Screen text is read back
 * through text_row, so the expected rows depend on exact spacing.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "app/text_dump.h"
#include "battle/battle_stages.h"
#include "battle_test_support.h"
#include "machine/key_buffer.h"

namespace bkt {
namespace {

using testing::BattleBench;

// Leaves every field of the battle state far from its set-up value.
void scramble(BattleState& battle) {
    for (Fighter& f : battle.fighters) {
        // The fields run y, bounce direction, bounce speed, actions left, guard time, move
        // request, fire request and shots, as in Fighter.
        f = {3, 'U', 3, 0, 15, lockout_request, 4, {{{'N', 50, 300}, {'N', 60, 12}}}};
    }
    battle.team_one_kills = 7;
    battle.team_two_kills = 9;
    battle.pass_count = 5;
}

// Rows count from 1. Trailing spaces are dropped, so a wiped row compares equal to an empty text.
std::string text_row(const BattleBench& bench, int row) {
    std::istringstream dump(
        text_dump(bench.machine.framebuffer(), bench.machine.mode(), bench.machine.font()));
    std::string line;
    for (int r = 1; r <= row; ++r) std::getline(dump, line);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

TEST(BattleSetup, ResetsTheStateAndDrawsFourStartingHeightsInSlotOrder) {
    for (int mode = 1; mode <= 4; ++mode) {
        SCOPED_TRACE(mode);
        BattleBench bench(mode);
        scramble(bench.game.battle);
        bench.game.random.seed(1234);
        // This copy of the seeded generator replays the draws that setup will make, so the heights
        // can be worked out here in the same order.
        Random expected = bench.game.random;
        bench.press(keys::enter);
        EXPECT_EQ(battle_setup(bench.game), Stage::frame_loop);
        // Four heights are drawn in each mode, even for fighters that take no part, so the mode
        // does not shift the later random sequence.
        EXPECT_EQ(bench.game.random.draws(), 4u);
        for (int slot = 1; slot <= 4; ++slot) {
            const Fighter& f = bench.fighter(slot);
            // A draw of 0.5 gives slots 1 to 3 a height of floor(47.5) + 25 = 72, and slot 4 a
            // height of floor(42.5) + 35 = 77.
            const float span = slot == 4 ? 85 : 95;
            const float base = slot == 4 ? 35 : 25;
            EXPECT_EQ(f.y, std::floor(expected.next() * span) + base) << slot;
            EXPECT_EQ(f.bounce_dir, 'D');
            EXPECT_EQ(f.bounce_speed, 2);
            EXPECT_EQ(f.actions_left, 2);
            EXPECT_EQ(f.guard_time, 0);
            EXPECT_EQ(f.move_request, 0);
            EXPECT_EQ(f.fire_request, 0);
            for (const Shot& s : f.shots) {
                EXPECT_EQ(s.state, 'F');
                EXPECT_EQ(s.x, 0);
                EXPECT_EQ(s.y, 0);
            }
        }
        EXPECT_EQ(bench.game.battle.team_one_kills, 0);
        EXPECT_EQ(bench.game.battle.team_two_kills, 0);
        EXPECT_EQ(bench.game.battle.pass_count, 5);  // left as the last battle left it
    }
}

// Both formulas share the top value: 94 + 25 and 84 + 35 are each 119. They differ at the bottom,
// where slot 4 starts at 35 and the others at 25.
TEST(BattleSetup, StartingHeightsStayInTheirRanges) {
    BattleBench bench;
    for (std::uint64_t seed = 1; seed <= 300; ++seed) {
        bench.game.random.seed(seed);
        bench.press(keys::enter);
        battle_setup(bench.game);
        for (int slot = 1; slot <= 4; ++slot) {
            const float y = bench.fighter(slot).y;
            EXPECT_GE(y, slot == 4 ? 35 : 25);
            EXPECT_LE(y, 119);
            EXPECT_EQ(y, std::floor(y));
        }
    }
}

TEST(BattleSetup, ShowsTheScoreAndTheLabelsOfTheFightersTakingPart) {
    struct LabelCase {
        int mode;
        std::string row_22;
    };
    // The gaps fix the label columns: 1 and 35 in each mode, with 29 added from mode 2 on. Fighter
    // 4's label is at column 9 in mode 3 and at column 23 in mode 4.
    const LabelCase cases[] = {
        {1, "A:" + std::string(32, ' ') + "A:"},
        {2, "A:" + std::string(26, ' ') + "A:    A:"},
        {3, "A:      A:" + std::string(18, ' ') + "A:    A:"},
        {4, "A:" + std::string(20, ' ') + "A:    A:    A:"},
    };
    for (const LabelCase& c : cases) {
        SCOPED_TRACE(c.mode);
        BattleBench bench(c.mode);
        // The count of 4 must be cleared before the score is drawn, or row 2 would show it.
        bench.game.battle.team_one_kills = 4;
        bench.press(keys::enter);
        battle_setup(bench.game);
        EXPECT_EQ(text_row(bench, 2), std::string(15, ' ') + " 0 / 0");
        EXPECT_EQ(text_row(bench, 22), c.row_22);
        EXPECT_EQ(bench.machine.text_colour(), 15);
        // The message and the typed line are wiped once Enter is pressed.
        EXPECT_EQ(text_row(bench, 10), "");
        EXPECT_EQ(text_row(bench, 11), "");
        EXPECT_EQ(text_row(bench, 12), "");
    }
}

TEST(BattleSetup, ShowsBattleStartUntilEnter) {
    BattleBench bench;
    // The exception leaves the screen as it stood during the wait, so the message can be read.
    EXPECT_THROW(battle_setup(bench.game), HostStop);  // waits for the typed line
    EXPECT_EQ(text_row(bench, 10), std::string(14, ' ') + "BATTLE START!");
    EXPECT_EQ(text_row(bench, 11), std::string(13, ' ') + " Push Enter");
}

TEST(BattleSetup, AcceptsANumberAtPushEnter) {
    BattleBench bench;
    for (const std::string& key : {std::string("4"), std::string("2"), keys::enter})
        bench.press(key);
    EXPECT_EQ(battle_setup(bench.game), Stage::frame_loop);
    // The digits are joined in the order typed, and the number does not change which stage
    // follows.
    EXPECT_EQ(bench.game.battle.start_reply, 42);
}

TEST(ScoreLine, ShowsBothCountsInTheNumberForm) {
    BattleBench bench;
    bench.game.battle.team_one_kills = 10;
    bench.game.battle.team_two_kills = 9;
    show_score_line(bench.game);
    // A two-digit count keeps its first digit at column 17 and pushes the rest of the line one
    // column right.
    EXPECT_EQ(text_row(bench, 2), std::string(15, ' ') + " 10 / 9");
    // The cursor ends at the start of the next row, so later text does not run on from the score.
    EXPECT_EQ(bench.machine.cursor_row(), 3);
    EXPECT_EQ(bench.machine.cursor_column(), 1);
}

}  // namespace
}  // namespace bkt
