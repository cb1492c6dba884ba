#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bkt {

// One player the computer plays: 1 for 1P, ... 4 for 4P, as the battle names
// the players of the chosen match mode, and its level (1 to 3).
struct ComputerPick {
    int player = 0;
    int level = 0;
};

// The players the computer plays in a run; none when it plays nobody.
struct ComputerLineup {
    std::vector<ComputerPick> picks;
    bool empty() const { return picks.empty(); }
};

struct LineupRead {
    ComputerLineup lineup;
    std::string error;  // empty when the text was good
};

// "2P", "2P,4P" or "2P:3,4P:1": players 1P to 4P, each once, at `level`
// unless one gives its own after a colon. `name` starts the error messages
// ("--computer").
LineupRead read_computer_lineup(std::string_view text, int level, std::string_view name);

// The lineup as read_computer_lineup reads it back, every level given:
// "2P:2,4P:3" (empty for nobody).
std::string computer_lineup_text(const ComputerLineup& lineup);

// A level "1", "2" or "3"; nothing for anything else.
std::optional<int> read_computer_level(std::string_view text);

}  // namespace bkt
