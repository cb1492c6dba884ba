#pragma once
#include <vector>

#include "game/battle_state.h"

namespace bkt {

// A fighter's bounce as the world update moves it: its height, whether it
// rises or falls, and how far it moves at each update.
struct Bounce {
    float y = 0;
    char dir = 'D';  // 'U' rising, 'D' falling
    float speed = 0;
};

Bounce bounce_of(const Fighter& fighter);

// The bounce one world update later: the move, then the turn at the pad
// (150 or lower) and the top-out (19 or higher), which puts it back at 20,
// falling.
Bounce after_world_update(Bounce bounce);

// The two bounce actions: up makes a falling fighter faster and a rising one
// slower, down the other way round; the speed stays within 1 to 3.
enum class Move { up, down };
Bounce after_move(Bounce bounce, Move move);

// World updates until the next top-out, which refills the actions: 1 when the
// next update tops out.
int updates_to_top_out(Bounce bounce);

// The heights of a fighter that keeps its bounce over the next `count` world
// updates: element k - 1 is its height after k updates.
std::vector<float> heights_ahead(Bounce bounce, int count);

}  // namespace bkt
