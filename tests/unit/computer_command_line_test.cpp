// --computer PLAYERS and --computer-level on the command line: what they read,
// what they refuse and where (a guest's command line, a replay's), and the
// help that names them.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/command_line.h"

namespace bkt {
namespace {

// Flattens the picks to player and level pairs, which compare and print without further help, and
// keeps their order, so the tests check that too.
std::vector<std::pair<int, int>> picks_of(const Options& o) {
    std::vector<std::pair<int, int>> picks;
    for (const ComputerPick& pick : o.computer.picks) picks.push_back({pick.player, pick.level});
    return picks;
}

TEST(CommandLineComputer, ReadsThePlayersAtTheLevelGivenAnywhereOnTheLine) {
    // A level written after a player wins over --computer-level, which fills in the others
    // wherever it stands: level 1 with 2P:3,3P gives 2P level 3 and 3P level 1. Without either,
    // the level is 2, as in the --host row.
    const std::pair<std::vector<std::string>, std::vector<std::pair<int, int>>> cases[] = {
        {{}, {}},
        {{"--computer", "2P"}, {{2, 2}}},
        {{"--computer", "2P,4P", "--computer-level", "3"}, {{2, 3}, {4, 3}}},
        {{"--computer-level", "1", "--computer", "2P:3,3P"}, {{2, 3}, {3, 1}}},
        {{"--host", "3", "--computer", "4P"}, {{4, 2}}},
    };
    for (const auto& [arguments, picks] : cases) {
        const CommandLine c = parse_command_line(arguments);
        // Prints the whole list, because the first row is empty and has no element to name it by.
        ASSERT_EQ(c.error, "") << ::testing::PrintToString(arguments);
        EXPECT_EQ(picks_of(c.options), picks) << ::testing::PrintToString(arguments);
    }
}

TEST(CommandLineComputer, RefusesWhatDoesNotFit) {
    // The last two rows hold lines whose --computer value is fine by itself; what refuses them is
    // the company of --join or --replay.
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"--computer", "5P"}, "--computer takes players 1P to 4P"},
        {{"--computer", "2P,2P"}, "names 2P twice"},
        {{"--computer"}, "--computer needs a value"},
        {{"--computer", "2P", "--computer-level", "4"}, "--computer-level needs 1, 2 or 3"},
        {{"--computer-level", "2"}, "--computer-level needs --computer"},
        {{"--join", "127.0.0.1", "ACDEF-GHJKM", "--computer", "2P"},
         "the host chooses the computer players"},
        {{"--replay", "match.rec", "--computer", "2P"}, "replay it without --computer"},
    };
    for (const auto& [arguments, mentions] : cases) {
        const CommandLine c = parse_command_line(arguments);
        EXPECT_NE(c.error.find(mentions), std::string::npos)
            << ::testing::PrintToString(arguments) << ": " << c.error;
    }
}

TEST(CommandLineComputer, HelpNamesTheOptionsAndWhatAMissingPlayerDoes) {
    const std::string help = usage_text();
    for (const char* part :
         {"--computer PLAYERS", "--computer-level N", "1 easy", "3 hard", "2P,4P", "does nothing"})
        EXPECT_NE(help.find(part), std::string::npos) << part;
}

}  // namespace
}  // namespace bkt
