#pragma once
#include <SDL.h>

#include "platform/key_press.h"

namespace bkt {

// Typed characters come from text-input events (layout and Caps Lock applied
// by the system); Enter, Esc, Backspace, Tab and the cursor keys from key-down
// events. Held keys repeat: repeated key-down events give keys too.
KeyboardInput keyboard_input(const SDL_Event& event);

}  // namespace bkt
