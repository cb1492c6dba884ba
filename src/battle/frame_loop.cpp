// The battle's main loop. Each pass redraws the arena and the fighters, runs the
// world update once every `pace` passes, locks out fighters with no actions
// left, draws and retires the shots, reads one key and draws guarded fighters
// white. It never waits and reads no clock.
#include "battle/battle_stages.h"
#include "battle/battle_steps.h"

namespace bkt {

namespace {

void lock_out_spent_fighters(Game& game) {
    // Every slot, whether it takes part or not.
    for (Fighter& f : game.battle.fighters) {
        if (f.actions_left != 0) continue;
        f.move_request = lockout_request;
        f.fire_request = lockout_request;
    }
}

}  // namespace

std::optional<Stage> frame_pass(Game& game) {
    draw_arena(game);
    draw_border_lines(game);
    draw_fighters(game);
    game.battle.pass_count += 1;
    if (game.battle.pass_count >= game.pace) {
        switch (world_update(game)) {
            case WorldUpdateResult::finished:
                break;
            case WorldUpdateResult::death:
                return std::nullopt;  // the next pass starts afresh
            case WorldUpdateResult::team_one_won:
                game.winning_team = 1;
                return Stage::winner_banner;
            case WorldUpdateResult::team_two_won:
                game.winning_team = 2;
                return Stage::winner_banner;
        }
    }
    lock_out_spent_fighters(game);
    draw_shots_in_flight(game);
    retire_shots_at_edges(game);
    if (const std::optional<Stage> leave = key_step(game)) return leave;
    request_dispatch(game);
    draw_guarded_fighters(game);
    return std::nullopt;
}

Stage frame_loop(Game& game) {
    for (;;) {
        if (const std::optional<Stage> next = frame_pass(game)) return *next;
    }
}

}  // namespace bkt
