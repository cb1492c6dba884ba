#pragma once
// The single steps of a battle, for the frame loop and for tests that run one
// step on a Game.
#include <optional>
#include <string>

#include "battle/slot_table.h"
#include "game/game.h"

namespace bkt {

// The match mode as a whole number (the menu only ever sets 1 to 4).
inline int mode_number(const Game& game) {
    return int(game.match_mode);
}

// The request value that locks a fighter out until its next top-out.
inline constexpr float lockout_request = -1000;

// ---- Frame loop ------------------------------------------------------------
// One pass of the frame loop: nothing to go on with the next pass, or the stage
// the battle is left for.
std::optional<Stage> frame_pass(Game& game);

// ---- Drawing (arena.cpp) -----------------------------------------------------
void draw_arena(Game& game);         // pads and top boxes of the fighters taking part
void draw_border_lines(Game& game);  // the two side lines
void draw_fighters(Game& game);      // every fighter taking part, in its colours
void draw_shots_in_flight(Game& game);
void retire_shots_at_edges(Game& game);  // erase and free shots that reached a side
void draw_guarded_fighters(Game& game);  // white over every guarded fighter

// ---- Keys and dispatch (key_commands.cpp) ------------------------------------
// Reads one key without waiting and applies it; the reset and exit keys return
// the stage to go to, and the rest of the pass is then not run.
std::optional<Stage> key_step(Game& game);
// Runs the actions of the pending requests in their fixed order, then holds
// pace at 1 or more.
void request_dispatch(Game& game);

// ---- Actions (bounce_control.cpp, firing.cpp) --------------------------------
void up_action(Game& game, int slot);
void down_action(Game& game, int slot);
void fire_action(Game& game, int slot);

// ---- World update (world_update.cpp, hit_tests.cpp, fighter_death.cpp) -------
enum class WorldUpdateResult {
    finished,      // the update ran to its end
    death,         // a death ended the update and the current pass
    team_one_won,  // the victory check ended the battle
    team_two_won,
};
WorldUpdateResult world_update(Game& game);

// 0 when no team has reached kills_to_win, else the winning team (2 is tested first).
int victory_check(const Game& game);

// Makes the twenty hit tests in order; true when the first hit found has run
// fighter_death.
bool hit_tests(Game& game);

// Does a shot at (shot_x, shot_y) hit the fighter standing in `victim`?
bool shot_hits(const Game& game, const Place& victim, float shot_x, float shot_y);

void fighter_death(Game& game, const Place& victim);

// Prints the kill counts at the top of the screen: " 0 / 0 ".
void show_score_line(Game& game);

// ---- Trace (battle_trace.cpp) ------------------------------------------------
void trace_key(Game& game, const std::string& key);
void trace_action(Game& game, int slot, const char* kind);
void trace_world_update(Game& game, bool after_death);
void trace_death(Game& game, int victim_slot);

}  // namespace bkt
