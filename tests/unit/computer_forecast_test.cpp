// The computer players' picture of the rules, held against the game itself:
// the bounce they foresee is the world update's, their moves are the up and
// down actions, a shot they see on course kills at the update they foresee,
// and the timing they choose for a shot is the first that kills.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "battle_test_support.h"
#include "computer/bounce_forecast.h"
#include "computer/shot_forecast.h"
#include "computer/shot_timing.h"

namespace bkt {
namespace {

using testing::BattleBench;

// Holds every fighter but `slot` still and unhittable.
void keep_only(BattleBench& bench, int slot) {
    // Walks all four slots whatever the mode. The guard of 1e6 is far beyond the 40 and 70 that
    // the tests give a target, so it outlasts their runs.
    for (int s = 1; s <= 4; ++s) {
        if (s == slot) continue;
        bench.fighter(s).bounce_speed = 0;
        bench.fighter(s).guard_time = 1e6f;
    }
}

// Checks the forecast in two forms against one real run: heights_ahead computes all 300 heights at
// once, while after_world_update is applied step by step. The comparison is exact, so the forecast
// has to round as the game does.
TEST(ComputerForecast, TheBounceAheadIsTheOneTheWorldUpdatesMake) {
    for (float y : {20.0f, 21.0f, 22.0f, 60.0f, 147.0f, 149.0f, 150.0f, 152.0f}) {
        for (char dir : {'U', 'D'}) {
            for (float speed : {1.0f, 2.0f, 3.0f}) {
                SCOPED_TRACE(::testing::Message() << "y " << y << " " << dir << speed);
                BattleBench bench;
                keep_only(bench, 1);
                Fighter& f = bench.fighter(1);
                f.y = y;
                f.bounce_dir = dir;
                f.bounce_speed = speed;
                // Starting from no actions makes the top-out visible: the first update that leaves
                // actions_left at 2 is taken as the real one.
                f.actions_left = 0;
                const Bounce start = bounce_of(f);
                const std::vector<float> ahead = heights_ahead(start, 300);
                const int top_out = updates_to_top_out(start);
                Bounce foreseen = start;
                std::optional<int> real_top_out;
                for (int update = 1; update <= 300; ++update) {
                    ASSERT_EQ(world_update(bench.game), WorldUpdateResult::finished);
                    foreseen = after_world_update(foreseen);
                    ASSERT_EQ(foreseen.y, f.y) << "update " << update;
                    ASSERT_EQ(foreseen.dir, f.bounce_dir) << "update " << update;
                    // Element 0 is the height after the first update, not the starting height,
                    // hence the offset of one.
                    ASSERT_EQ(ahead[std::size_t(update - 1)], f.y) << "update " << update;
                    if (!real_top_out && f.actions_left == 2) real_top_out = update;
                }
                ASSERT_TRUE(real_top_out);
                EXPECT_EQ(top_out, *real_top_out);
            }
        }
    }
}

TEST(ComputerForecast, MovesChangeTheBounceAsTheUpAndDownActionsDo) {
    for (char dir : {'U', 'D'}) {
        for (float speed : {1.0f, 2.0f, 3.0f}) {
            for (Move move : {Move::up, Move::down}) {
                SCOPED_TRACE(::testing::Message()
                             << dir << speed << (move == Move::up ? " up" : " down"));
                BattleBench bench;
                Fighter& f = bench.fighter(2);
                f.bounce_dir = dir;
                f.bounce_speed = speed;
                // The forecast has to be taken before the action, since f refers to the live
                // fighter that the action changes.
                const Bounce foreseen = after_move(bounce_of(f), move);
                if (move == Move::up) {
                    up_action(bench.game, 2);
                } else {
                    down_action(bench.game, 2);
                }
                EXPECT_EQ(foreseen.speed, f.bounce_speed);
                EXPECT_EQ(foreseen.dir, f.bounce_dir);
                EXPECT_EQ(foreseen.y, f.y);
            }
        }
    }
}

// The mode sets up the bench and has to suit both places: fighter 4 is used at its left place in
// mode 3 and at its right place in mode 4.
struct ShotPair {
    PlaceId shooter;
    PlaceId target;
    int mode;
};

// The update of this world update run whose hit tests killed `victim`, if any.
std::optional<int> real_kill(BattleBench& bench, int victim, int updates) {
    // Counts from 1, so the result is the number of updates run, the same count hit_update gives.
    // The first death ends the search: if it is not the victim's, the answer is empty, as it is
    // when the updates run out.
    for (int update = 1; update <= updates; ++update) {
        if (world_update(bench.game) != WorldUpdateResult::death) continue;
        const auto deaths = bench.events("death");
        if (!deaths.empty() && deaths.back()["victim"] == victim) return update;
        return std::nullopt;
    }
    return std::nullopt;
}

// Tries 33 target heights, two directions and three guard times for each pair, 198 shots in all
// per pair. The shooter stands still at 90, so only the target's bounce and guard decide the
// outcome.
TEST(ComputerForecast, AShotOnCourseKillsAtTheUpdateForeseen) {
    const ShotPair pairs[] = {
        {PlaceId::fighter_1, PlaceId::fighter_2, 1},
        {PlaceId::fighter_2, PlaceId::fighter_1, 1},
        {PlaceId::fighter_3, PlaceId::fighter_1, 2},
        {PlaceId::fighter_4_left, PlaceId::fighter_3, 3},
        {PlaceId::fighter_1, PlaceId::fighter_4_right, 4},
    };
    int hits = 0;
    int misses = 0;
    for (const ShotPair& pair : pairs) {
        const Place& shooter = place(pair.shooter);
        const Place& target = place(pair.target);
        for (float target_y = 22; target_y <= 150; target_y += 4) {
            for (char dir : {'U', 'D'}) {
                for (float guard : {0.0f, 40.0f, 70.0f}) {
                    SCOPED_TRACE(::testing::Message()
                                 << "fighter " << shooter.slot << " at fighter " << target.slot
                                 << " from y " << target_y << dir << " guard " << guard);
                    BattleBench bench(pair.mode);
                    keep_only(bench, target.slot);
                    Fighter& t = bench.fighter(target.slot);
                    t.y = target_y;
                    t.bounce_dir = dir;
                    t.guard_time = guard;
                    bench.fighter(shooter.slot).y = 90;
                    const std::optional<int> foreseen =
                        hit_update(shot_fired_by(shooter, 90), target, bounce_of(t), t.guard_time);
                    fire_action(bench.game, shooter.slot);
                    const std::optional<int> real = real_kill(bench, target.slot, 80);
                    // Two empty results also count as equal, so a forecast that never sees a hit
                    // would pass every miss; the counts of hits and misses rule that out.
                    EXPECT_EQ(foreseen, real);
                    (real ? hits : misses) += 1;
                }
            }
        }
    }
    // Both outcomes were tried often.
    EXPECT_GT(hits, 20);
    EXPECT_GT(misses, 20);
}

// In mode 3 fighters 1 and 4 face 2 and 3, so each side must see exactly the other's two shots.
// They come in order of the fighter who fired, and the sign of step_x gives the direction of
// flight.
TEST(ComputerForecast, ShotsOnCourseAreTheOtherTeamsInFlight) {
    BattleBench bench(3);
    bench.fighter(2).shot(1) = {'N', 70, 200};  // team two: flies at team one
    bench.fighter(3).shot(2) = {'N', 50, 150};
    bench.fighter(4).shot(1) = {'N', 60, 120};  // fighter 4 is 1's teammate in mode 3
    bench.fighter(1).shot(1) = {'N', 40, 100};
    const BattleView view{bench.game.battle, 3, 99};
    const std::vector<FlyingShot> at_one = shots_at(view, place(PlaceId::fighter_1));
    ASSERT_EQ(at_one.size(), 2u);
    EXPECT_EQ(at_one[0].x, 200);
    EXPECT_EQ(at_one[0].step_x, -4);
    EXPECT_EQ(at_one[1].y, 50);
    const std::vector<FlyingShot> at_three = shots_at(view, place(PlaceId::fighter_3));
    ASSERT_EQ(at_three.size(), 2u);
    EXPECT_EQ(at_three[0].x, 100);  // fighter 1's, then fighter 4's
    EXPECT_EQ(at_three[1].step_x, 4);
}

struct TimingCase {
    Bounce shooter;
    Bounce target;
};

// Finds the true answer by trial: it waits 0, 1, 2 and so on up to 60 updates, fires, and takes
// the first wait that kills. The horizon itself is included, so soonest_shot must consider it as
// well.
TEST(ShotTiming, TheSoonestShotFoundIsTheFirstThatKills) {
    const TimingCase cases[] = {
        {{40, 'D', 2}, {100, 'U', 2}}, {{120, 'U', 3}, {30, 'D', 1}}, {{80, 'D', 1}, {80, 'D', 3}},
        {{25, 'D', 2}, {140, 'D', 2}}, {{150, 'U', 2}, {60, 'U', 1}}, {{70, 'U', 1}, {20, 'D', 3}},
    };
    constexpr int horizon = 60;
    const Place& shooter = place(PlaceId::fighter_1);
    const Place& target = place(PlaceId::fighter_2);
    int found = 0;
    for (const TimingCase& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "shooter y " << c.shooter.y << c.shooter.dir << c.shooter.speed
                     << ", target y " << c.target.y << c.target.dir << c.target.speed);
        const std::optional<int> soonest =
            soonest_shot(shooter, c.shooter, {{&target, c.target, 0}}, horizon);
        std::optional<int> first_kill;
        for (int wait = 0; wait <= horizon && !first_kill; ++wait) {
            // Each wait needs a new battle, because the shot and the updates of the previous try
            // have changed the old one.
            BattleBench bench;
            // The first pair spells out its type, which lets the second be a plain braced list.
            for (auto [slot, bounce] : {std::pair{1, c.shooter}, {2, c.target}}) {
                Fighter& f = bench.fighter(slot);
                f.y = bounce.y;
                f.bounce_dir = bounce.dir;
                f.bounce_speed = bounce.speed;
            }
            // real_kill stops at the first death, so the shooter must not be the one to die.
            bench.fighter(1).guard_time = 1e6f;
            for (int update = 0; update < wait; ++update) world_update(bench.game);
            fire_action(bench.game, 1);
            if (real_kill(bench, 2, 80)) first_kill = wait;
        }
        EXPECT_EQ(soonest, first_kill);
        if (first_kill) ++found;
    }
    // Without this, cases where both sides find no shot could make the whole test pass.
    EXPECT_GE(found, 3);
}

}  // namespace
}  // namespace bkt
