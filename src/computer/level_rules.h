#pragma once

namespace bkt {

// How a computer player of one level plays: how often it looks, what it sees
// coming and what it does about it.
struct LevelRules {
    int level;
    // It looks at the battle at every this many world updates (its reaction).
    int look_every_updates;
    // The chance that it dodges a shot it sees will hit it, when it can.
    double dodge_chance;
    // It fires at a fighter only when its shot would pass within this many
    // rows of where a hit lies (0: only shots that hit); below 0 it never aims.
    float aim_slack_rows;
    // The chance at each look that it fires without aiming.
    double wild_fire_chance;
    // The chance at each look that it presses up or down for no reason.
    double fidget_chance;
    // Actions it keeps for dodging until its top-out, which refills them,
    // comes before any shot fired at it from then on could reach it.
    int actions_kept;
    // It changes its speed so that a shot lines up soon, when none does now.
    bool lines_up_shots;
};

inline constexpr int lowest_level = 1;
inline constexpr int highest_level = 3;
inline constexpr int default_level = 2;

// The rules of level 1 (easy), 2 (fair) or 3 (hard); a level outside is held
// to the nearest.
const LevelRules& level_rules(int level);

}  // namespace bkt
