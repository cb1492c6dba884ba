// The decision rules of the computer players on small battles: level 3 dodges
// a shot on course for it and the dodge saves it in the game itself, fires the
// shots that line up and not the others, keeps its last action for dodging
// until its top-out is near; no level presses a key that would do nothing;
// level 1 fires wildly.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "battle_test_support.h"
#include "computer/bounce_forecast.h"
#include "computer/decision.h"
#include "computer/level_rules.h"

namespace bkt {
namespace {

using testing::BattleBench;

BattleView view_of(const BattleBench& bench) {
    return {bench.game.battle, int(bench.game.match_mode), bench.game.kills_to_win};
}

void press(BattleBench& bench, int slot, Press pressed) {
    switch (pressed) {
        case Press::up:
            up_action(bench.game, slot);
            break;
        case Press::down:
            down_action(bench.game, slot);
            break;
        case Press::fire:
            fire_action(bench.game, slot);
            break;
        case Press::none:
            break;
    }
}

// Whether `victim` dies within `updates` world updates.
bool dies(BattleBench& bench, int victim, int updates) {
    for (int update = 0; update < updates; ++update) {
        if (world_update(bench.game) != WorldUpdateResult::death) continue;
        if (bench.events("death").back()["victim"] == victim) return true;
    }
    return false;
}

const Place& one = place(PlaceId::fighter_1);
const Place& two = place(PlaceId::fighter_2);

struct DodgeCase {
    Bounce me;
    int hit_in_updates;  // the shot is where fighter 1 will be then
};

// Fighter 1 in match mode 1 with a shot of fighter 2 on course for it: the
// shot is in its row `hit_in_updates` from now, at the x where it hits then.
void put_shot_on_course(BattleBench& bench, const DodgeCase& c) {
    Fighter& f = bench.fighter(1);
    f.y = c.me.y;
    f.bounce_dir = c.me.dir;
    f.bounce_speed = c.me.speed;
    bench.fighter(2).bounce_speed = 0;
    bench.fighter(2).guard_time = 1e6f;
    const float row = heights_ahead(c.me, c.hit_in_updates).back();
    bench.fighter(2).shot(1) = {'N', row, 33 + 4 * float(c.hit_in_updates)};
}

TEST(ComputerDecision, LevelThreeDodgesAShotOnCourseAndTheDodgeSavesIt) {
    const DodgeCase cases[] = {
        {{60, 'D', 2}, 20}, {{60, 'D', 2}, 45}, {{100, 'U', 2}, 15}, {{90, 'D', 3}, 12},
        {{80, 'U', 1}, 30}, {{70, 'D', 1}, 25}, {{120, 'U', 3}, 10}, {{40, 'D', 2}, 40},
    };
    for (const DodgeCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "y " << c.me.y << c.me.dir << c.me.speed << ", hit in "
                                          << c.hit_in_updates);
        BattleBench unmoved;
        put_shot_on_course(unmoved, c);
        ASSERT_TRUE(dies(unmoved, 1, 80)) << "the fixture's shot misses";

        BattleBench bench;
        put_shot_on_course(bench, c);
        PlayerDice dice(1);
        const Press pressed = decide(view_of(bench), one, level_rules(3), dice);
        ASSERT_TRUE(pressed == Press::up || pressed == Press::down);
        press(bench, 1, pressed);
        EXPECT_FALSE(dies(bench, 1, 80));
    }
}

TEST(ComputerDecision, AFighterWithoutActionsOrWithBothShotsOutFiresNothing) {
    // Fighter 2 falls at 60 and fighter 1 stands where a shot from 90 meets it.
    for (int level = lowest_level; level <= highest_level; ++level) {
        SCOPED_TRACE(level);
        for (int look = 0; look < 50; ++look) {
            BattleBench bench;
            bench.fighter(1).actions_left = 0;
            bench.fighter(2).shot(1) = {'N', bench.fighter(1).y, 150};
            PlayerDice dice{std::uint64_t(look)};
            EXPECT_EQ(decide(view_of(bench), one, level_rules(level), dice), Press::none);

            BattleBench busy;
            busy.fighter(1).shot(1) = {'N', 50, 100};
            busy.fighter(1).shot(2) = {'N', 60, 140};
            EXPECT_NE(decide(view_of(busy), one, level_rules(level), dice), Press::fire);
        }
    }
}

// Fighter 2 at a height and bounce where a shot of fighter 1 fired now from
// `shooter_y` kills it; fighter 1 itself stands still there.
void line_up_a_shot(BattleBench& bench, float shooter_y, Bounce shooter) {
    Fighter& me = bench.fighter(1);
    me.y = shooter_y;
    me.bounce_dir = shooter.dir;
    me.bounce_speed = shooter.speed;
    me.guard_time = 1e6f;
    // A shot from x 40 is inside fighter 2's window 62 updates later.
    for (float y = 20; y <= 150; y += 1) {
        const Bounce target{y, 'D', 2};
        if (heights_ahead(target, 62).back() != shooter_y) continue;
        bench.fighter(2).y = y;
        return;
    }
    ADD_FAILURE() << "no height of fighter 2 lines up with " << shooter_y;
}

TEST(ComputerDecision, LevelThreeFiresTheShotsThatLineUpAndNotTheOthers) {
    for (float y : {40.0f, 75.0f, 110.0f, 140.0f}) {
        SCOPED_TRACE(y);
        BattleBench bench;
        line_up_a_shot(bench, y, {y, 'D', 2});
        PlayerDice dice(2);
        ASSERT_EQ(decide(view_of(bench), one, level_rules(3), dice), Press::fire);
        press(bench, 1, Press::fire);
        EXPECT_TRUE(dies(bench, 2, 80));

        BattleBench aside;
        line_up_a_shot(aside, y, {y, 'D', 2});
        aside.fighter(1).y += 20;  // the shot would pass above fighter 2
        EXPECT_NE(decide(view_of(aside), one, level_rules(3), dice), Press::fire);
    }
}

TEST(ComputerDecision, LevelThreeKeepsItsLastActionForDodgingUntilItsTopOutIsNear) {
    // Far from its top-out (falling), one action left: it keeps it.
    BattleBench far;
    line_up_a_shot(far, 60, {60, 'D', 2});
    far.fighter(1).actions_left = 1;
    PlayerDice dice(3);
    EXPECT_EQ(decide(view_of(far), one, level_rules(3), dice), Press::none);
    // Rising near the top: its actions come back soon, so the shot is worth it.
    BattleBench near;
    line_up_a_shot(near, 40, {40, 'U', 2});
    near.fighter(1).actions_left = 1;
    EXPECT_EQ(decide(view_of(near), one, level_rules(3), dice), Press::fire);
    // With both actions it fires while far from the top too.
    BattleBench both;
    line_up_a_shot(both, 60, {60, 'D', 2});
    EXPECT_EQ(decide(view_of(both), one, level_rules(3), dice), Press::fire);
}

TEST(ComputerDecision, LevelThreeLinesUpAShotWithItsSpeedAndTheShotThenKills) {
    // Fighter 2 keeps its bounce; fighter 1 plays level 3 from every look on.
    int lined_up = 0;
    for (float y1 = 20; y1 <= 150; y1 += 13) {
        for (float y2 = 20; y2 <= 150; y2 += 13) {
            for (char dir1 : {'U', 'D'}) {
                for (char dir2 : {'U', 'D'}) {
                    SCOPED_TRACE(::testing::Message()
                                 << "fighter 1 at " << y1 << dir1 << ", 2 at " << y2 << dir2);
                    BattleBench bench;
                    bench.fighter(1).y = y1;
                    bench.fighter(1).bounce_dir = dir1;
                    bench.fighter(1).guard_time = 1e6f;
                    bench.fighter(2).y = y2;
                    bench.fighter(2).bounce_dir = dir2;
                    PlayerDice dice(6);
                    const Press first = decide(view_of(bench), one, level_rules(3), dice);
                    if (first != Press::up && first != Press::down) continue;
                    ++lined_up;
                    press(bench, 1, first);
                    bool killed = false;
                    for (int update = 0; update < 150 && !killed; ++update) {
                        killed = world_update(bench.game) == WorldUpdateResult::death;
                        press(bench, 1, decide(view_of(bench), one, level_rules(3), dice));
                    }
                    EXPECT_TRUE(killed) << "the shot lined up did not come";
                }
            }
        }
    }
    EXPECT_GE(lined_up, 5);
}

TEST(ComputerDecision, LevelOneFiresWildlyAndLevelThreeNever) {
    int level_one_fired = 0;
    int level_three_fired = 0;
    constexpr int looks = 400;
    PlayerDice dice_one(5);
    PlayerDice dice_three(5);
    for (int look = 0; look < looks; ++look) {
        // Fighter 2 stays far from any row fighter 1 fires from.
        BattleBench bench;
        bench.fighter(2).y = 140;
        bench.fighter(2).bounce_speed = 0;
        bench.fighter(1).y = 30;
        bench.fighter(1).bounce_speed = 0;
        level_one_fired += decide(view_of(bench), one, level_rules(1), dice_one) == Press::fire;
        level_three_fired += decide(view_of(bench), one, level_rules(3), dice_three) == Press::fire;
    }
    EXPECT_GT(level_one_fired, looks / 5);
    EXPECT_EQ(level_three_fired, 0);
}

TEST(ComputerDecision, TheSameDiceGiveTheSameChoices) {
    std::vector<Press> first;
    std::vector<Press> second;
    for (std::vector<Press>* choices : {&first, &second}) {
        PlayerDice dice(77);
        for (int look = 0; look < 200; ++look) {
            BattleBench bench;
            bench.fighter(1).y = float(20 + look % 130);
            choices->push_back(decide(view_of(bench), two, level_rules(1), dice));
        }
    }
    EXPECT_EQ(first, second);
}

}  // namespace
}  // namespace bkt
