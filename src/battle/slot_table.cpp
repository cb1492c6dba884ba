#include "battle/slot_table.h"

namespace bkt {

namespace {

// Slots 1 to 3 have one place each, whatever the mode; slot 4 has one per mode.
bool has_one_place(int slot) {
    return slot != 4;
}

}  // namespace

const Place& place(PlaceId id) {
    return places[std::size_t(id)];
}

const Place* place_of(int slot, int match_mode) {
    for (const Place& p : places) {
        if (p.slot != slot) continue;
        if (has_one_place(slot) || p.takes_part_in.contains(match_mode)) return &p;
    }
    return nullptr;
}

}  // namespace bkt
