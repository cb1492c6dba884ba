#pragma once
#include <SDL.h>

#include "platform/key_places.h"
#include "platform/key_press.h"

namespace bkt {

// Typed characters come from text-input events (layout and Caps Lock applied
// by the system); Enter, Esc, Backspace, Tab and the cursor keys from key-down
// events. Held keys repeat: repeated key-down events give keys too.
KeyboardInput keyboard_input(const SDL_Event& event);

// The same, as presses for the game (PostedKey). With `key_places`, a key-down
// at one of the places (key_places.h) is one press that carries its US key and
// the text the layout typed for it: that text-input event, queued right after
// the key-down, is taken from the queue here, so that the press is one key.
struct WindowKeyPresses {
    std::vector<PostedKey> keys;
    bool toggle_fullscreen = false;
};
WindowKeyPresses keyboard_presses(const SDL_Event& event, bool key_places);

}  // namespace bkt
