#include "computer/computer_run.h"

#include <utility>

namespace bkt {

ComputerRun::ComputerRun(const ComputerLineup& lineup, ScheduledInput* script, Role role)
    : players_(lineup), input_(script), role_(role) {}

void ComputerRun::attach(Game& game) {
    game.on_seeded = [this, earlier = std::move(game.on_seeded)](std::uint64_t seed) {
        if (earlier) earlier(seed);
        players_.seed(seed);
    };
    game.on_stage_entered = [this, &game](Stage stage) {
        if (stage == Stage::frame_loop) {
            players_.battle_begins(int(game.match_mode));
            input_.set_live(true);
        } else if (players_.in_battle()) {
            players_.battle_ends();
            input_.set_live(false);
        }
    };
    game.on_world_update = [this, &game](const BattleView& view) { world_updated(game, view); };
}

void ComputerRun::world_updated(Game& game, const BattleView& view) {
    if (role_ == Role::refuse_only) return;
    Machine& machine = game.machine;
    const std::vector<std::string_view> keys = players_.look(view, machine.now_ns());
    // Keys a person typed ahead are read first; the players type only into an
    // empty buffer, so that none of theirs is left over when a person's "r"
    // or Esc ends the battle.
    if (keys.empty() || !machine.key_buffer().empty()) return;
    for (std::string_view key : keys) input_.type(key, machine.now_ns());
    // The host takes them at the machine's next step, whichever host it is.
    machine.set_host_wake_ns(machine.now_ns());
}

bool ComputerRun::refuses(const std::string& key) const {
    return players_.in_battle() && players_.plays_key(key);
}

}  // namespace bkt
