// Choosing the computer players and how they type: the players are named as
// the battle names them in each match mode, the lineup is read from its text
// or refused with a reason, a player types only its set's keys and only in a
// battle, a person's keys on its set are refused there only, and its keys
// reach the key buffer at their time as a script's do.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "battle_test_support.h"
#include "computer/bounce_forecast.h"
#include "computer/computer_key_input.h"
#include "computer/computer_lineup.h"
#include "computer/computer_players.h"
#include "computer/player_slots.h"

namespace bkt {
namespace {

using testing::BattleBench;

TEST(ComputerPlayers, PlayersAreCountedFromLeftToRightInEachMatchMode) {
    // The fighter slot of 1P to 4P; 0 where the mode has no such player.
    const int slots[4][4] = {{1, 2, 0, 0}, {1, 3, 2, 0}, {1, 4, 3, 2}, {1, 4, 3, 2}};
    for (int mode = 1; mode <= 4; ++mode) {
        for (int player = 1; player <= 4; ++player) {
            SCOPED_TRACE(::testing::Message() << player << "P in match mode " << mode);
            const Place* p = place_of_player(player, mode);
            EXPECT_EQ(p ? p->slot : 0, slots[mode - 1][player - 1]);
            if (p) {
                EXPECT_TRUE(p->takes_part_in.contains(mode));
            }
        }
    }
    // Fighter 4 stands left in match mode 3 and right in match mode 4.
    EXPECT_EQ(place_of_player(2, 3)->x, 83);
    EXPECT_EQ(place_of_player(2, 4)->x, 190);
}

struct LineupCase {
    const char* text;
    std::vector<std::pair<int, int>> picks;  // player, level; none: refused
    const char* mentions;                    // a part of the refusal
};

TEST(ComputerPlayers, TheLineupIsReadFromItsTextOrRefusedWithAReason) {
    const LineupCase cases[] = {
        {"2P", {{2, 2}}, ""},
        {"2P,4P", {{2, 2}, {4, 2}}, ""},
        {"1p,3P:3", {{1, 2}, {3, 3}}, ""},
        {"4P:1,2P", {{4, 1}, {2, 2}}, ""},
        {"", {}, "empty"},
        {"5P", {}, "1P to 4P"},
        {"0P", {}, "1P to 4P"},
        {"2", {}, "1P to 4P"},
        {"2P,", {}, "1P to 4P"},
        {"2P:4", {}, "a level 1 to 3"},
        {"2P:", {}, "a level 1 to 3"},
        {"2P 3P", {}, "'2P 3P'"},
        {"2P,2P:3", {}, "names 2P twice"},
    };
    for (const LineupCase& c : cases) {
        SCOPED_TRACE(c.text);
        const LineupRead read = read_computer_lineup(c.text, 2, "--computer");
        std::vector<std::pair<int, int>> picks;
        for (const ComputerPick& pick : read.lineup.picks)
            picks.push_back({pick.player, pick.level});
        EXPECT_EQ(picks, c.picks);
        if (c.picks.empty()) {
            EXPECT_NE(read.error.find(c.mentions), std::string::npos) << read.error;
            EXPECT_EQ(read.error.rfind("--computer ", 0), 0u) << read.error;
        } else {
            EXPECT_EQ(read.error, "");
        }
    }
    EXPECT_EQ(read_computer_level("3"), 3);
    EXPECT_EQ(read_computer_level("0"), std::nullopt);
    EXPECT_EQ(read_computer_level("22"), std::nullopt);
}

BattleView view_of(const BattleBench& bench) {
    return {bench.game.battle, int(bench.game.match_mode), bench.game.kills_to_win};
}

// Runs `updates` world updates of a mode-3 battle with 2P, 3P and 4P played by
// level-1 computers (which fire and fidget often), and gives every key typed.
std::vector<std::string> keys_typed_in_mode_3(int updates) {
    ComputerLineup lineup;
    for (int player : {2, 3, 4}) lineup.picks.push_back({player, 1});
    ComputerPlayers players(lineup);
    players.seed(9);
    BattleBench bench(3);
    players.battle_begins(3);
    std::vector<std::string> typed;
    for (int update = 0; update < updates; ++update) {
        world_update(bench.game);
        const std::vector<std::string_view> keys =
            players.look(view_of(bench), bench.machine.now_ns());
        EXPECT_LE(keys.size(), 3u);
        for (std::string_view key : keys) {
            typed.emplace_back(key);
            bench.press(typed.back());
            frame_pass(bench.game);
        }
    }
    return typed;
}

TEST(ComputerPlayers, TheyTypeOnlyTheirSetsUpDownAndFireKeys) {
    const std::vector<std::string> typed = keys_typed_in_mode_3(600);
    // 2P is fighter 4 (d c space), 3P fighter 3 (p l k), 4P fighter 2 (the arrows).
    const std::set<std::string> allowed = {"d",
                                           "c",
                                           " ",
                                           "p",
                                           "l",
                                           "k",
                                           std::string("\0H", 2),
                                           std::string("\0P", 2),
                                           std::string("\0K", 2)};
    ASSERT_GT(typed.size(), 20u);
    for (const std::string& key : typed) EXPECT_TRUE(allowed.count(key)) << key;
    EXPECT_EQ(keys_typed_in_mode_3(600), typed) << "the same seed gave other keys";
}

TEST(ComputerPlayers, APersonsKeysOnAComputersSetAreRefusedOnlyInTheBattle) {
    ComputerLineup lineup;
    lineup.picks = {{2, 3}, {4, 3}};  // in match mode 2 there is no 4P
    ComputerPlayers players(lineup);
    EXPECT_FALSE(players.plays_key("p"));
    players.battle_begins(2);
    for (const char* key : {"p", "l", "k"}) EXPECT_TRUE(players.plays_key(key)) << key;
    for (const std::string& key :
         {std::string("1"), std::string("q"), std::string("\0H", 2), std::string("d"),
          std::string(" "), std::string("r"), std::string("\r"), std::string("\x1b")})
        EXPECT_FALSE(players.plays_key(key)) << key;
    players.battle_ends();
    EXPECT_FALSE(players.plays_key("p"));
    // In match mode 1, 2P is the arrows' fighter.
    players.battle_begins(1);
    EXPECT_TRUE(players.plays_key(std::string("\0K", 2)));
    EXPECT_FALSE(players.plays_key("k"));
}

TEST(ComputerPlayers, NoKeyOnceTheMatchIsWonNorOutsideTheBattle) {
    ComputerLineup lineup;
    lineup.picks = {{1, 1}, {2, 1}};
    ComputerPlayers players(lineup);
    players.seed(1);
    BattleBench bench(1);
    for (int update = 0; update < 200; ++update)
        EXPECT_TRUE(players.look(view_of(bench), bench.machine.now_ns()).empty())
            << "before the battle";
    players.battle_begins(1);
    bench.game.kills_to_win = 3;
    bench.game.battle.team_two_kills = 3;
    for (int update = 0; update < 200; ++update)
        EXPECT_TRUE(players.look(view_of(bench), bench.machine.now_ns()).empty())
            << "after the last kill";
}

TEST(ComputerPlayers, NoKeyWhileAShotInFlightIsAboutToWinTheMatch) {
    // 1P (level 3) has a shot that lines up on fighter 2, and fighter 2's shot
    // kills 1P in 3 updates, too soon to dodge.
    for (float team_two_kills : {3.0f, 4.0f}) {
        SCOPED_TRACE(team_two_kills);
        ComputerLineup lineup;
        lineup.picks = {{1, 3}};
        ComputerPlayers players(lineup);
        players.seed(2);
        players.battle_begins(1);
        BattleBench bench(1);
        bench.game.kills_to_win = 5;
        bench.game.battle.team_two_kills = team_two_kills;
        Fighter& one = bench.fighter(1);
        one.y = 60;
        for (float y = 20; y <= 150; ++y)
            if (heights_ahead({y, 'D', 2}, 62).back() == 60) bench.fighter(2).y = y;
        bench.fighter(2).shot(1) = {'N', 66, 33 + 4 * 3};
        const std::vector<std::string_view> keys =
            players.look(view_of(bench), bench.machine.now_ns());
        if (team_two_kills == 4) {
            EXPECT_TRUE(keys.empty()) << "typed while the winning shot flies";
        } else {
            EXPECT_EQ(keys, (std::vector<std::string_view>{"w"}));
        }
    }
}

class KeyBufferWatch {
  public:
    KeyBufferWatch() : machine_(host_, trace_) {}
    Machine& machine() { return machine_; }
    void at(std::int64_t time_ns) { machine_.advance_idle_to(time_ns); }
    std::vector<std::string> taken() {
        std::vector<std::string> keys;
        while (!machine_.key_buffer().empty()) keys.push_back(machine_.key_buffer().pop());
        return keys;
    }

  private:
    Trace trace_{nullptr};
    testing::TestHost host_;
    Machine machine_;
};

// One scripted key at 5 ms.
class OneScriptedKey final : public ScheduledInput {
  public:
    void deliver_due(Machine& machine) override {
        if (!done_ && machine.now_ns() >= 5'000'000) machine.key_buffer().push("x");
        done_ = done_ || machine.now_ns() >= 5'000'000;
    }
    std::optional<std::int64_t> next_time_ns() const override {
        return done_ ? std::nullopt : std::optional<std::int64_t>(5'000'000);
    }

  private:
    bool done_ = false;
};

TEST(ComputerKeyInput, KeysReachTheBufferAtTheirTimeAfterTheScriptsAndNoneAfterTheBattle) {
    OneScriptedKey script;
    ComputerKeyInput input(&script);
    KeyBufferWatch watch;
    EXPECT_EQ(input.next_time_ns(), 5'000'000);
    input.set_live(true);
    input.type("k", 5'000'000);
    input.type("p", 9'000'000);
    EXPECT_EQ(input.next_time_ns(), 5'000'000);
    watch.at(5'000'000);
    input.deliver_due(watch.machine());
    EXPECT_EQ(watch.taken(), (std::vector<std::string>{"x", "k"}));
    EXPECT_EQ(input.next_time_ns(), 9'000'000);
    watch.at(9'000'000);
    input.deliver_due(watch.machine());
    EXPECT_EQ(watch.taken(), (std::vector<std::string>{"p"}));
    // In a battle a key may come at any world update: a time is always near.
    ASSERT_TRUE(input.next_time_ns());
    EXPECT_GT(*input.next_time_ns(), 9'000'000);
    EXPECT_LE(*input.next_time_ns(), 9'000'000 + 20'000'000);
    // Out of the battle: nothing more is due, and a key not yet typed is dropped.
    input.type("l", 12'000'000);
    input.set_live(false);
    EXPECT_EQ(input.next_time_ns(), std::nullopt);
    watch.at(20'000'000);
    input.deliver_due(watch.machine());
    EXPECT_TRUE(watch.taken().empty());
}

}  // namespace
}  // namespace bkt
