// The fire action: launches a shot from the first free shot slot at the
// fighter's height. Nothing is drawn here; the frame loop draws shots in flight.
#include "battle/battle_steps.h"

namespace bkt {

void fire_action(Game& game, int slot) {
    // The action is traced whenever it runs, also when both slots are busy and
    // the press is spent without a shot.
    trace_action(game, slot, "fire");
    Fighter& f = game.battle.fighter(slot);
    f.fire_request = 0;
    if (f.shot(1).state == 'N' && f.shot(2).state == 'N') return;
    if (game.sound_on()) game.machine.tone(40, 1);
    f.actions_left -= 1;
    Shot* shot = nullptr;
    if (f.shot(1).state == 'F') {
        shot = &f.shot(1);
    } else if (f.shot(2).state == 'F') {
        shot = &f.shot(2);
    }
    if (shot == nullptr) return;
    shot->state = 'N';
    shot->y = f.y;
    // Slot 4 stands nowhere in match modes 1 and 2 and has no launch x there.
    if (const Place* p = place_of(slot, mode_number(game))) shot->x = p->launch_x;
}

}  // namespace bkt
