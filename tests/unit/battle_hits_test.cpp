/*
 * Checks how shots kill fighters, from the bare window test through the pairing of shooters and
 * victims to a full world update. The cases set fighters and shots directly on a BattleBench, run
 * shot_hits, hit_tests, world_update or fighter_death, and then read back the kill counts, the
 * traced events or the pixels. An update counts guards down and moves flying shots before it tests
 * for hits, so a shot set at 284 is tested at 288. A death scores for the other team, sets
 * guard_time to 20 and ends the tests of that update.
 */
#include <gtest/gtest.h>

#include "battle_test_support.h"

namespace bkt {
namespace {

using testing::BattleBench;
using testing::every_place;
using testing::PlaceInMode;

// The bounds are probed from both sides, because a comparison that changed from strict to
// inclusive would move an edge by just one pixel. With the fighter at height 80 the band admits
// whole heights 75 to 87: 74 misses and 75 hits, 87 hits and 88 misses. The band therefore reaches
// further below the fighter's y than above it.
TEST(HitTests, AShotHitsOnlyStrictlyInsideTheWindowAndTheHeightBand) {
    for (const PlaceInMode& w : every_place) {
        const Place& victim = place(w.id);
        SCOPED_TRACE(::testing::Message() << "fighter " << victim.slot << " at " << victim.x);
        BattleBench bench(w.mode);
        bench.fighter(victim.slot).y = 80;
        const float mid_x = victim.x;
        const float left_x = victim.hit_left_x;  // the window's bounds, both excluded
        const float right_x = victim.hit_right_x;
        struct Probe {
            float x;
            float y;
            bool hits;
        };
        // The last probe, 0 and 0, is the position battle_setup gives an unfired shot.
        const Probe probes[] = {
            {left_x, 80, false},     {right_x, 80, false},   {left_x + 1, 80, true},
            {right_x - 1, 80, true}, {mid_x, 80 - 6, false}, {mid_x, 80 - 5, true},
            {mid_x, 80 + 7, true},   {mid_x, 80 + 8, false}, {0, 0, false},
        };
        for (const Probe& p : probes)
            EXPECT_EQ(shot_hits(bench.game, victim, p.x, p.y), p.hits) << p.x << "," << p.y;
    }
}

TEST(HitTests, AGuardedFighterCannotBeHit) {
    struct GuardCase {
        float guard_time;
        bool hits;
    };
    // A guard of 1 still protects and 0 does not. The -7 case shows that a value below zero gives
    // no protection either.
    const GuardCase cases[] = {{20, false}, {1, false}, {0, true}, {-7, true}};
    for (const GuardCase& c : cases) {
        BattleBench bench;
        bench.fighter(2).guard_time = c.guard_time;
        EXPECT_EQ(shot_hits(bench.game, place(PlaceId::fighter_2), 288, 80), c.hits)
            << c.guard_time;
    }
}

// scoring_team is 1 or 2 when the victim dies. It is 0 when the mode leaves the pairing out, and
// then both kill counts must stay at zero.
struct PairingCase {
    int mode;
    int shooter;
    PlaceId victim;
    bool dies;
    int scoring_team;
};

// The shot is placed inside the victim's window; its state is not looked at.
TEST(HitTests, EachPairingIsTestedOnlyInItsMatchModes) {
    // Fighter 4 changes sides with the mode. In mode 3 it stands at the left and its shots kill 2
    // and 3 for team one; in mode 4 it stands at the right and its shots kill fighter 1 for team
    // two. In the rows that expect no death the shot lies where it would hit, so it is the mode
    // that rules the pairing out.
    const PairingCase cases[] = {
        {1, 1, PlaceId::fighter_2, true, 1},        {1, 2, PlaceId::fighter_1, true, 2},
        {1, 1, PlaceId::fighter_3, false, 0},       {2, 1, PlaceId::fighter_3, true, 1},
        {3, 1, PlaceId::fighter_4_right, false, 0}, {4, 1, PlaceId::fighter_4_right, true, 1},
        {2, 2, PlaceId::fighter_4_left, false, 0},  {3, 2, PlaceId::fighter_4_left, true, 2},
        {2, 3, PlaceId::fighter_1, true, 2},        {3, 3, PlaceId::fighter_4_left, true, 2},
        {4, 3, PlaceId::fighter_4_left, false, 0},  {3, 4, PlaceId::fighter_2, true, 1},
        {4, 4, PlaceId::fighter_2, false, 0},       {4, 4, PlaceId::fighter_1, true, 2},
        {3, 4, PlaceId::fighter_1, false, 0},       {3, 4, PlaceId::fighter_3, true, 1},
        {1, 3, PlaceId::fighter_1, true, 2},  // fighter 3's tests have no mode condition
    };
    for (const PairingCase& c : cases) {
        const Place& victim = place(c.victim);
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << ": " << c.shooter << " -> "
                                          << victim.slot << " at " << victim.x);
        for (int shot = 1; shot <= 2; ++shot) {
            // A new bench for each shot slot keeps the kills, guard and events of the first run
            // out of the second.
            BattleBench bench(c.mode);
            bench.fighter(victim.slot).y = 100;
            // The fields are state, height and x. Height 100 equals the victim's y, and one pixel
            // past the excluded left bound is inside the window.
            bench.fighter(c.shooter).shot(shot) = {'N', 100, victim.hit_left_x + 1};
            EXPECT_EQ(hit_tests(bench.game), c.dies);
            const auto deaths = bench.events("death");
            // This must be an ASSERT: with a wrong count, deaths[0] below could index an empty
            // list.
            ASSERT_EQ(deaths.size(), c.dies ? 1u : 0u);
            EXPECT_EQ(bench.game.battle.team_one_kills, c.scoring_team == 1 ? 1 : 0);
            EXPECT_EQ(bench.game.battle.team_two_kills, c.scoring_team == 2 ? 1 : 0);
            if (c.dies) {
                EXPECT_EQ(deaths[0]["victim"], victim.slot);
                EXPECT_EQ(bench.fighter(victim.slot).guard_time, 20);
            }
        }
    }
}

// Both 288 and 292 lie in fighter 2's window, so either shot alone would kill. One call of
// hit_tests must still score once.
TEST(HitTests, BothShotsOfOneFighterInOneWindowGiveOneDeath) {
    BattleBench bench;
    bench.fighter(1).shot(1) = {'N', 80, 288};
    bench.fighter(1).shot(2) = {'N', 82, 292};
    EXPECT_TRUE(hit_tests(bench.game));
    EXPECT_EQ(bench.events("death").size(), 1u);
    EXPECT_EQ(bench.game.battle.team_one_kills, 1);
}

// A death ends the tests of its update, so the test order decides who dies when two shots land
// together. The shot that came second is not used up; it keeps flying and gets its next test from
// its new position.
TEST(HitTests, OfTwoHitsInOneUpdateOnlyTheFirstInTestOrderKills) {
    BattleBench bench;
    bench.freeze_fighters();
    bench.fighter(1).guard_time = 0;
    bench.fighter(2).guard_time = 0;
    // After this update's move both shots are inside a window: 288 (fighter 2)
    // and 33 (fighter 1). The tests of fighter 1's shots come first.
    bench.fighter(1).shot(1) = {'N', 80, 284};
    bench.fighter(2).shot(1) = {'N', 80, 37};
    EXPECT_EQ(world_update(bench.game), WorldUpdateResult::death);
    EXPECT_EQ(bench.game.battle.team_one_kills, 1);
    EXPECT_EQ(bench.game.battle.team_two_kills, 0);
    // The other shot is tested again one update later, 4 pixels on: out of the window.
    EXPECT_EQ(world_update(bench.game), WorldUpdateResult::finished);
    EXPECT_EQ(bench.fighter(2).shot(1).x, 29);
    EXPECT_EQ(bench.game.battle.team_two_kills, 0);
    const auto deaths = bench.events("death");
    ASSERT_EQ(deaths.size(), 1u);
    EXPECT_EQ(deaths[0]["victim"], 2);
}

TEST(HitTests, AShotFliesOnAfterAKillAndPassesAGuardedFighter) {
    BattleBench bench(4);
    bench.freeze_fighters();
    for (int slot : {2, 3, 4}) bench.fighter(slot).guard_time = 0;
    bench.fighter(4).guard_time = 5;  // fighter 4 at x 190 is guarded
    Shot& shot = bench.fighter(1).shot(1);
    // At 4 pixels an update the shot reaches 304 in the 30 updates below. Fighter 4's guard of 5
    // runs out in the fifth update, when the shot is already at 204 and past its window.
    shot = {'N', 80, 184};
    int deaths_seen = 0;
    for (int i = 0; i < 30; ++i)
        if (world_update(bench.game) == WorldUpdateResult::death) ++deaths_seen;
    // Passed fighter 4 unharmed, killed fighter 3 at 240 and flew on to kill 2.
    EXPECT_EQ(deaths_seen, 2);
    const auto deaths = bench.events("death");
    ASSERT_EQ(deaths.size(), 2u);
    EXPECT_EQ(deaths[0]["victim"], 3);
    EXPECT_EQ(deaths[1]["victim"], 2);
    EXPECT_EQ(shot.state, 'N');
    EXPECT_EQ(bench.game.battle.team_one_kills, 2);
}

// The guard drops by one before the hit tests. From 20 it stands at 19 in the first update and at
// 1 in the nineteenth, which still protects. The twentieth brings it to 0, the shot kills, and the
// guard is back at 20.
TEST(HitTests, AFighterIsSafeForNineteenUpdatesAfterItsDeath) {
    BattleBench bench;
    bench.freeze_fighters();
    Fighter& f = bench.fighter(1);
    f.guard_time = 20;  // as its death left it
    // A free shot resting inside fighter 1's window is tested but never moves.
    bench.fighter(2).shot(1) = {'F', 80, 33};
    for (int update = 1; update <= 19; ++update)
        ASSERT_EQ(world_update(bench.game), WorldUpdateResult::finished) << update;
    EXPECT_EQ(world_update(bench.game), WorldUpdateResult::death);
    EXPECT_EQ(f.guard_time, 20);
}

TEST(HitTests, ADeathIsTracedAndEndsTheUpdateWithADeathEvent) {
    BattleBench bench;
    bench.fighter(2).shot(2) = {'N', 80, 37};
    EXPECT_EQ(world_update(bench.game), WorldUpdateResult::death);
    const auto deaths = bench.events("death");
    ASSERT_EQ(deaths.size(), 1u);
    EXPECT_EQ(deaths[0]["victim"], 1);
    // Team one's count comes first. The kill is counted before the event is written, so the death
    // already shows its own point.
    EXPECT_EQ(deaths[0]["kills"], nlohmann::json::array({0, 1}));
    const auto updates = bench.events("world_update");
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0]["death"], true);
    EXPECT_EQ(updates[0]["kills"], nlohmann::json::array({0, 1}));
}

// A switch of 0 means sound on and 1 means off. The 80 dots take 240 draws either way, so the
// sound setting does not shift the random sequence for whatever is drawn next.
TEST(FighterDeath, DrawsThreeRandomNumbersPerDotWithSoundOnOrOff) {
    for (float sound_switch : {0.0f, 1.0f}) {
        SCOPED_TRACE(sound_switch);
        BattleBench bench;
        bench.game.sound_switch = sound_switch;
        const std::uint64_t draws_before = bench.game.random.draws();
        const std::int64_t start_ns = bench.machine.now_ns();
        fighter_death(bench.game, place(PlaceId::fighter_2));
        EXPECT_EQ(bench.game.random.draws() - draws_before, 240u);
        const auto tones = bench.events("tone");
        if (sound_switch == 0) {
            ASSERT_EQ(tones.size(), 80u);
            for (const auto& t : tones) {
                EXPECT_EQ(t["freq"], 40);
                EXPECT_EQ(t["units"], 2);
            }
            // Each tone waits for the one before: the spray holds up the battle.
            EXPECT_GE(bench.machine.sound_busy_until_ns() - start_ns, 80 * 2 * 2'500'000);
        } else {
            EXPECT_TRUE(tones.empty());
        }
    }
}

// The box takes in ten rows above and ten below the fighter's y, so height 90 gives rows 80 to
// 100. Its left and right columns belong to it: for fighter 1, columns 3 and 38 are wiped while 2
// and 39 keep their colour.
TEST(FighterDeath, WipesItsEraseBoxAndNothingBeside) {
    struct EraseCase {
        PlaceId victim;
        int mode;
        int left_x;
        int right_x;
    };
    const EraseCase cases[] = {
        {PlaceId::fighter_1, 1, 3, 38},          {PlaceId::fighter_2, 1, 285, 310},
        {PlaceId::fighter_3, 2, 235, 270},       {PlaceId::fighter_4_left, 3, 53, 88},
        {PlaceId::fighter_4_right, 4, 185, 220},
    };
    for (const EraseCase& c : cases) {
        const Place& victim = place(c.victim);
        SCOPED_TRACE(::testing::Message() << "fighter " << victim.slot << " at " << victim.x);
        BattleBench bench(c.mode);
        bench.fighter(victim.slot).y = 90;
        // The ground of colour 7 makes a wiped pixel, which reads 0, differ from one left alone.
        bench.machine.filled_box(0, 60, 319, 120, 7);
        fighter_death(bench.game, victim);
        for (int y = 80; y <= 100; ++y) {
            EXPECT_EQ(bench.pixel(c.left_x, y), 0);
            EXPECT_EQ(bench.pixel(c.right_x, y), 0);
            EXPECT_EQ(bench.pixel(c.left_x - 1, y), 7);
            EXPECT_EQ(bench.pixel(c.right_x + 1, y), 7);
        }
        EXPECT_EQ(bench.pixel(c.left_x, 79), 7);
        EXPECT_EQ(bench.pixel(c.left_x, 101), 7);
    }
}

TEST(FighterDeath, ChangesNothingElseAboutTheVictim) {
    BattleBench bench;
    Fighter& f = bench.fighter(2);
    // The values differ from those of a fresh battle, such as 'U' against 'D' and speed 3 against
    // 2, so a reset would show. The guard of -4 is replaced by 20, not added to.
    f = {70, 'U', 3, 1, -4, lockout_request, lockout_request, {{{'N', 70, 288}, {'F', 0, 0}}}};
    fighter_death(bench.game, place(PlaceId::fighter_2));
    EXPECT_EQ(f.y, 70);
    EXPECT_EQ(f.bounce_dir, 'U');
    EXPECT_EQ(f.bounce_speed, 3);
    EXPECT_EQ(f.actions_left, 1);
    EXPECT_EQ(f.guard_time, 20);
    EXPECT_EQ(f.move_request, lockout_request);
    EXPECT_EQ(f.shot(1).state, 'N');
    // fighter_death is given the victim's place and no shooter, so the scoring team follows from
    // the victim.
    EXPECT_EQ(bench.game.battle.team_one_kills, 1);
}

}  // namespace
}  // namespace bkt
