#include "computer/player_slots.h"

#include <array>

namespace bkt {

const Place* place_of_player(int player, int match_mode) {
    if (player < 1 || player > most_players) return nullptr;
    // The places taking part in the mode, from left to right.
    std::array<const Place*, place_count> taking_part{};
    int count = 0;
    for (const Place& p : places) {
        if (!p.takes_part_in.contains(match_mode)) continue;
        int at = count++;
        for (; at > 0 && taking_part[at - 1]->x > p.x; --at) taking_part[at] = taking_part[at - 1];
        taking_part[at] = &p;
    }
    return player <= count ? taking_part[player - 1] : nullptr;
}

}  // namespace bkt
