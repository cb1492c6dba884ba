#pragma once
#include <SDL.h>

#include <string>
#include <vector>

namespace bkt {

// What one keyboard event of the window means: keys for the PC's key buffer,
// or the full-screen switch (Alt+Enter, F11), which gives no key.
struct KeyboardInput {
    std::vector<std::string> keys;
    bool toggle_fullscreen = false;
};

// Typed characters come from text-input events (layout and Caps Lock applied
// by the system); Enter, Esc, Backspace, Tab and the cursor keys from key-down
// events. Held keys repeat: repeated key-down events give keys too.
KeyboardInput keyboard_input(const SDL_Event& event);

}  // namespace bkt
