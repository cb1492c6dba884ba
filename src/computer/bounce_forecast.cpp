// The bounce as a player foresees it: the rules of the world update and of
// the up and down actions, applied to a copy of a fighter's height, direction
// and speed.
#include "computer/bounce_forecast.h"

namespace bkt {

namespace {
constexpr float bottom_turn_y = 150;
constexpr float top_out_y = 19;
constexpr float top_y = 20;
constexpr float slowest = 1;
constexpr float fastest = 3;
// A whole bounce at the slowest speed, with room to spare.
constexpr int longest_bounce_updates = 300;
}  // namespace

Bounce bounce_of(const Fighter& fighter) {
    return {fighter.y, fighter.bounce_dir, fighter.bounce_speed};
}

Bounce after_world_update(Bounce bounce) {
    if (bounce.dir == 'U') bounce.y -= bounce.speed;
    if (bounce.dir == 'D') bounce.y += bounce.speed;
    if (bounce.y >= bottom_turn_y) bounce.dir = 'U';
    if (bounce.y <= top_out_y) {
        bounce.dir = 'D';
        bounce.y = top_y;
    }
    return bounce;
}

Bounce after_move(Bounce bounce, Move move) {
    const bool faster = (move == Move::up) == (bounce.dir == 'D');
    bounce.speed += faster ? 1 : -1;
    if (bounce.speed >= fastest) bounce.speed = fastest;
    if (bounce.speed < slowest) bounce.speed = slowest;
    return bounce;
}

int updates_to_top_out(Bounce bounce) {
    for (int updates = 1; updates <= longest_bounce_updates; ++updates) {
        const bool rising_to_top = bounce.dir == 'U' && bounce.y - bounce.speed <= top_out_y;
        if (rising_to_top) return updates;
        bounce = after_world_update(bounce);
    }
    return longest_bounce_updates;
}

std::vector<float> heights_ahead(Bounce bounce, int count) {
    std::vector<float> heights;
    heights.reserve(std::size_t(count > 0 ? count : 0));
    for (int k = 0; k < count; ++k) {
        bounce = after_world_update(bounce);
        heights.push_back(bounce.y);
    }
    return heights;
}

}  // namespace bkt
