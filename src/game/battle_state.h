#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace bkt {

struct Shot {
    char state = 'F';  // 'N' in flight, 'F' free
    float y = 0;
    float x = 0;
};

struct Fighter {
    float y = 0;
    char bounce_dir = 'D';  // 'U' rising, 'D' falling
    float bounce_speed = 0;
    float actions_left = 0;
    float guard_time = 0;
    float move_request = 0;
    float fire_request = 0;
    std::array<Shot, 2> shots{};  // shot[1], shot[2]

    Shot& shot(int j) { return shots[j - 1]; }
    const Shot& shot(int j) const { return shots[j - 1]; }
};

// The largest pace the pass counter can reach: a single-precision counter that
// adds 1 stops at 2^24, where adding 1 no longer changes it. A larger pace
// would never see a world update.
constexpr float highest_reachable_pace = 16777216.0f;

// `pace` held within what the pass counter reaches; every other pace as it is.
constexpr float reachable_pace(float pace) {
    return pace > highest_reachable_pace ? highest_reachable_pace : pace;
}

// The battle state: four fixed fighter slots, the kill counts and the pass
// counter. It lives for the whole run and is reset only by battle set-up.
struct BattleState {
    std::array<Fighter, 4> fighters{};
    float team_one_kills = 0;
    float team_two_kills = 0;
    float pass_count = 0;
    std::string key;               // the key read by the current pass
    std::int16_t start_reply = 0;  // the number typed at " Push Enter"; never read

    Fighter& fighter(int i) { return fighters[i - 1]; }  // 1-based, as the slot numbers
    const Fighter& fighter(int i) const { return fighters[i - 1]; }
};

}  // namespace bkt
