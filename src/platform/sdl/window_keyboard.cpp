#include "platform/sdl/window_keyboard.h"

#include <array>

#include "machine/key_buffer.h"
#include "platform/sdl/typed_text_keys.h"

namespace bkt {

namespace {

// Keys that give no text. The keypad's 8, 2, 4 and 6 are cursor keys while Num
// Lock is off (with it on they type digits through text input).
struct KeydownKey {
    SDL_Keycode keycode;
    const std::string* key;
    bool only_without_num_lock;
};

const std::array<KeydownKey, 13>& keydown_keys() {
    static const std::array<KeydownKey, 13> table = {{
        {SDLK_RETURN, &keys::enter, false},
        {SDLK_KP_ENTER, &keys::enter, false},
        {SDLK_ESCAPE, &keys::esc, false},
        {SDLK_BACKSPACE, &keys::backspace, false},
        {SDLK_TAB, &keys::tab, false},
        {SDLK_UP, &keys::up, false},
        {SDLK_DOWN, &keys::down, false},
        {SDLK_LEFT, &keys::left, false},
        {SDLK_RIGHT, &keys::right, false},
        {SDLK_KP_8, &keys::up, true},
        {SDLK_KP_2, &keys::down, true},
        {SDLK_KP_4, &keys::left, true},
        {SDLK_KP_6, &keys::right, true},
    }};
    return table;
}

bool is_fullscreen_switch(const SDL_KeyboardEvent& key) {
    const SDL_Keycode code = key.keysym.sym;
    if (code == SDLK_F11) return true;
    return (code == SDLK_RETURN || code == SDLK_KP_ENTER) && (key.keysym.mod & KMOD_ALT) != 0;
}

KeyboardInput keydown_input(const SDL_KeyboardEvent& key) {
    KeyboardInput input;
    if (is_fullscreen_switch(key)) {
        input.toggle_fullscreen = key.repeat == 0;
        return input;
    }
    const bool num_lock = (key.keysym.mod & KMOD_NUM) != 0;
    for (const KeydownKey& entry : keydown_keys()) {
        if (entry.keycode != key.keysym.sym) continue;
        if (entry.only_without_num_lock && num_lock) continue;
        input.keys.push_back(*entry.key);
        break;
    }
    return input;
}

}  // namespace

KeyboardInput keyboard_input(const SDL_Event& event) {
    if (event.type == SDL_TEXTINPUT) return {keys_from_typed_text(event.text.text), false};
    if (event.type == SDL_KEYDOWN) return keydown_input(event.key);
    return {};
}

}  // namespace bkt
