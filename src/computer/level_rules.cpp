#include "computer/level_rules.h"

#include <array>

namespace bkt {

namespace {

// Level 1 is slow to see and fires often and wildly; level 3 sees every
// update, dodges what it sees coming, fires only shots that hit, lines them up
// and keeps an action for dodging; level 2 lies between.
constexpr std::array<LevelRules, 3> level_table = {{
    {.level = 1,
     .look_every_updates = 8,
     .dodge_chance = 0.15,
     .aim_slack_rows = -1,
     .wild_fire_chance = 0.3,
     .fidget_chance = 0.08,
     .actions_kept = 0,
     .lines_up_shots = false},
    {.level = 2,
     .look_every_updates = 5,
     .dodge_chance = 0.4,
     .aim_slack_rows = 10,
     .wild_fire_chance = 0.02,
     .fidget_chance = 0,
     .actions_kept = 0,
     .lines_up_shots = false},
    {.level = 3,
     .look_every_updates = 1,
     .dodge_chance = 1,
     .aim_slack_rows = 0,
     .wild_fire_chance = 0,
     .fidget_chance = 0,
     .actions_kept = 1,
     .lines_up_shots = true},
}};

}  // namespace

const LevelRules& level_rules(int level) {
    if (level < lowest_level) level = lowest_level;
    if (level > highest_level) level = highest_level;
    return level_table[std::size_t(level - lowest_level)];
}

}  // namespace bkt
