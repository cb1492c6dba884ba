#pragma once
#include <functional>
#include <string>

#include "computer/computer_key_input.h"
#include "computer/computer_lineup.h"
#include "computer/computer_players.h"
#include "game/game.h"

namespace bkt {

// The computer players of one run, wired to its game: they take their chances
// from the game's seed, look at every world update of a battle, and type into
// the run's key source, which the host takes as it takes a script's.
class ComputerRun {
  public:
    // `script` (may be null): the run's scripted items. A run that only
    // refuses (an online guest, whose host's computer players type on the
    // host) types nothing and only keeps a person off the computer's sets.
    enum class Role { play, refuse_only };
    ComputerRun(const ComputerLineup& lineup, ScheduledInput* script, Role role = Role::play);
    ComputerRun(const ComputerRun&) = delete;
    ComputerRun& operator=(const ComputerRun&) = delete;

    // What the host takes its keys from in place of the script.
    ScheduledInput& input() { return input_; }
    // Hooks the players to the game before it runs.
    void attach(Game& game);

    // Whether a key of a person (the keyboard, a controller, a script) is
    // ignored now: in a battle, the keys of the sets the computer plays.
    bool refuses(const std::string& key) const;
    std::function<bool(const std::string&)> refusal() const {
        return [this](const std::string& key) { return refuses(key); };
    }

  private:
    void world_updated(Game& game, const BattleView& view);

    ComputerPlayers players_;
    ComputerKeyInput input_;
    Role role_;
};

}  // namespace bkt
