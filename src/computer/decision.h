#pragma once
#include "battle/slot_table.h"
#include "computer/level_rules.h"
#include "computer/player_dice.h"
#include "game/battle_view.h"

namespace bkt {

// What a computer player presses after one look: one of its set's keys, or none.
enum class Press { none, up, down, fire };

// The look of the player standing at `me`, by its level's rules: it dodges a
// shot it sees will hit it, fires a shot that lines up (or wildly), changes its
// speed to line one up, or fidgets. `dice` gives its chances.
Press decide(const BattleView& view, const Place& me, const LevelRules& rules, PlayerDice& dice);

}  // namespace bkt
