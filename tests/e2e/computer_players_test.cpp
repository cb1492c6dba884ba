// Computer players in the real program, headless: a person's script against
// the computer in every match mode, recorded, replays to the same trace and
// screen without --computer; a person's keys on a computer's set are ignored
// in the battle and taken elsewhere; a player the mode has not does nothing;
// another build's players make the same decisions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "battle_e2e_support.h"
#include "harness.h"

namespace bkt::e2e {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A headless run in a fresh folder with the quick pace, its trace and final
// screen kept.
RunResult run_in(const std::string& name, std::vector<std::string> args,
                 const std::vector<std::string>& command = runner_command()) {
    const fs::path dir = fresh_dir(name);
    put_file(dir / "BKTSav.dat", quick_pace);
    args.insert(args.begin(), {"--headless", "--trace", "trace.jsonl", "--screenshot", "end.png"});
    return run_command(command, args, dir);
}

// Menu keys from match mode 1 to each mode, then one right: 2 kills to win.
const char* const menu_keys[] = {"right", "down right", "down down right", "up right"};

// The person plays 1P: moves and fires now and then in the first seconds.
std::string persons_script(int mode) {
    std::string script = into_battle(menu_keys[mode - 1]);
    for (int s = 1; s <= 4; ++s)
        script += " at " + std::to_string(s) + "s \"w\" at " + std::to_string(s) + ".5s \"1\"";
    return script;
}

class ComputerMatch : public ::testing::TestWithParam<int> {};

TEST_P(ComputerMatch, APersonAgainstTheComputerReplaysToTheSameTraceWithoutIt) {
    const int mode = GetParam();
    const std::string name = "computer-mode-" + std::to_string(mode);
    const RunResult played =
        run_in(name, {"--seed", "21", "--computer", "2P,3P,4P", "--computer-level", "3", "--record",
                      "match.rec", "--max-time", "90", "--keys", persons_script(mode)});
    // The script runs out while the winner banner waits for a person.
    ASSERT_EQ(played.exit_code, 3) << played.err;
    const std::vector<std::string> stages = played.stages();
    ASSERT_NE(std::find(stages.begin(), stages.end(), "winner_banner"), stages.end())
        << "the match was not won";
    for (const auto& update : played.events("world_update")) ASSERT_EQ(update["match_mode"], mode);

    // Every fighter but 1P acts, and only fighters that take part.
    std::set<int> acting;
    for (const auto& action : played.events("action")) acting.insert(action["fighter"].get<int>());
    const std::vector<std::set<int>> computers = {{2}, {2, 3}, {2, 3, 4}, {2, 3, 4}};
    for (int slot : computers[std::size_t(mode - 1)])
        EXPECT_TRUE(acting.count(slot)) << "fighter " << slot << " never acted";
    const int taking_part = mode == 1 ? 2 : mode == 2 ? 3 : 4;
    for (int slot = taking_part + 1; slot <= 4; ++slot)
        EXPECT_FALSE(acting.count(slot)) << "fighter " << slot << " does not take part";

    // The recording holds the computer's keys: the replay needs no computer.
    const fs::path replay_dir = fresh_dir(name + "-replay");
    put_file(replay_dir / "match.rec", read_file(played.dir / "match.rec"));
    const RunResult replayed = run_command(runner_command(),
                                           {"--headless", "--replay", "match.rec", "--trace",
                                            "trace.jsonl", "--screenshot", "end.png"},
                                           replay_dir);
    EXPECT_EQ(replayed.exit_code, played.exit_code) << replayed.err;
    EXPECT_EQ(replayed.err.find("out of step"), std::string::npos) << replayed.err;
    EXPECT_TRUE(read_file(replayed.dir / "trace.jsonl") == read_file(played.dir / "trace.jsonl"))
        << "the replay's trace differs";
    EXPECT_TRUE(read_file(replayed.dir / "end.png") == read_file(played.dir / "end.png"))
        << "the replay's final screen differs";
}

INSTANTIATE_TEST_SUITE_P(EveryMode, ComputerMatch, ::testing::Values(1, 2, 3, 4),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "mode_" + std::to_string(info.param);
                         });

TEST(ComputerPlayers, APersonsKeysOnAComputersSetAreIgnoredInTheBattleAndTakenInTheMenu) {
    // Match mode 2 with 99 kills to win, chosen with the down and left arrows:
    // 2P is p l k and 3P the arrows.
    const std::string opening = into_battle("down left");
    std::string persons = opening;
    std::string with_strays = opening;
    for (int s = 1; s <= 8; ++s) {
        const std::string at = " at " + std::to_string(s) + "s ";
        persons += at + "\"w\"";
        with_strays +=
            at + "\"w\" \"p\" \"k\" up left" + at.substr(0, at.size() - 2) + ".3s \"l\" down \"k\"";
    }
    const std::vector<std::string> computer = {"--seed", "8",          "--computer",
                                               "2P,3P",  "--max-time", "12"};
    std::vector<std::string> plain_args = computer;
    plain_args.insert(plain_args.end(), {"--keys", persons});
    std::vector<std::string> stray_args = computer;
    stray_args.insert(stray_args.end(), {"--keys", with_strays});
    const RunResult plain = run_in("computer-keys-plain", plain_args);
    const RunResult strays = run_in("computer-keys-strays", stray_args);
    ASSERT_EQ(plain.exit_code, 3) << plain.err;
    const auto updates = plain.events("world_update");
    ASSERT_GT(updates.size(), 300u);
    EXPECT_EQ(updates.front()["match_mode"], 2) << "the menu did not take the down arrow";
    EXPECT_GT(plain.count("death"), 0u);
    EXPECT_GT(plain.count("action"), 10u);
    EXPECT_TRUE(read_file(strays.dir / "trace.jsonl") == read_file(plain.dir / "trace.jsonl"))
        << "the keys typed on the computer's sets changed the battle";
}

TEST(ComputerPlayers, APlayerTheMatchModeDoesNotHaveDoesNothing) {
    // Match mode 1 has no 3P and no 4P.
    std::string script = into_battle("");
    for (int s = 1; s <= 6; ++s) script += " at " + std::to_string(s) + "s \"w\" left";
    const RunResult with = run_in("computer-absent", {"--seed", "4", "--computer", "3P,4P",
                                                      "--max-time", "10", "--keys", script});
    const RunResult without =
        run_in("computer-none", {"--seed", "4", "--max-time", "10", "--keys", script});
    ASSERT_GT(without.count("world_update"), 300u);
    EXPECT_TRUE(read_file(with.dir / "trace.jsonl") == read_file(without.dir / "trace.jsonl"));
    EXPECT_EQ(with.exit_code, without.exit_code);
}

TEST(ComputerPlayers, AnotherBuildsPlayersMakeTheSameDecisions) {
    const char* runner = std::getenv("BKT_RUNNER");
    if (runner == nullptr || *runner == '\0') GTEST_SKIP() << "BKT_RUNNER names no other build";
    const std::vector<std::string> args = {
        "--seed",     "13", "--computer", "1P:1,2P:2,3P:3,4P",
        "--max-time", "30", "--keys",     into_battle("up left")};
    const RunResult native = run_in("computer-native", args, native_command());
    const RunResult other = run_in("computer-other", args, runner_command());
    ASSERT_GT(native.count("action"), 50u);
    EXPECT_EQ(other.exit_code, native.exit_code);
    EXPECT_TRUE(read_file(other.dir / "trace.jsonl") == read_file(native.dir / "trace.jsonl"));
}

}  // namespace
}  // namespace bkt::e2e
