#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "battle/slot_table.h"
#include "computer/computer_lineup.h"
#include "computer/level_rules.h"
#include "computer/player_dice.h"
#include "game/battle_view.h"

namespace bkt {

// The computer players of a run: in each battle they find the places their
// players stand in, look at the battle at world updates and choose their keys.
// They type only their sets' up, down and fire keys.
class ComputerPlayers {
  public:
    explicit ComputerPlayers(const ComputerLineup& lineup);

    // Each player's chances, from the game's seed and the player's number.
    void seed(std::uint64_t game_seed);
    // A battle in `match_mode` begins: a player the mode does not have plays
    // nobody in it.
    void battle_begins(int match_mode);
    void battle_ends();
    bool in_battle() const { return in_battle_; }

    // Looks at the battle after the world update at `now_ns`: the keys typed
    // now, at most one a player, in the order of the players. None once the
    // match is won, nor while a shot in flight is about to win it: a key that
    // reaches the game after the battle (online, a little later) would be
    // typed into the winner banner's line.
    std::vector<std::string_view> look(const BattleView& view, std::int64_t now_ns);

    // Whether `key` is on a set that a computer plays in the battle under way.
    bool plays_key(std::string_view key) const;

  private:
    struct Player {
        ComputerPick pick;
        const LevelRules* rules;
        PlayerDice dice;
        const Place* place = nullptr;  // in the battle under way
    };
    std::vector<Player> players_;
    std::int64_t updates_seen_ = 0;  // in the battle under way
    std::int64_t last_update_ns_ = -1;
    std::int64_t update_interval_ns_ = 0;  // between the last two world updates
    bool in_battle_ = false;
};

}  // namespace bkt
