#include "platform/sdl/window_keyboard.h"

#include <array>
#include <utility>

namespace bkt {

namespace {

const std::array<std::pair<SDL_Keycode, PressedKey>, 14>& sdl_pressed_keys() {
    static const std::array<std::pair<SDL_Keycode, PressedKey>, 14> table = {{
        {SDLK_RETURN, PressedKey::enter},
        {SDLK_KP_ENTER, PressedKey::keypad_enter},
        {SDLK_ESCAPE, PressedKey::escape},
        {SDLK_BACKSPACE, PressedKey::backspace},
        {SDLK_TAB, PressedKey::tab},
        {SDLK_UP, PressedKey::up},
        {SDLK_DOWN, PressedKey::down},
        {SDLK_LEFT, PressedKey::left},
        {SDLK_RIGHT, PressedKey::right},
        {SDLK_KP_8, PressedKey::keypad_8},
        {SDLK_KP_2, PressedKey::keypad_2},
        {SDLK_KP_4, PressedKey::keypad_4},
        {SDLK_KP_6, PressedKey::keypad_6},
        {SDLK_F11, PressedKey::f11},
    }};
    return table;
}

KeyPress key_press(const SDL_KeyboardEvent& key) {
    KeyPress press;
    for (const auto& [keycode, pressed] : sdl_pressed_keys())
        if (keycode == key.keysym.sym) press.key = pressed;
    press.alt = (key.keysym.mod & KMOD_ALT) != 0;
    press.num_lock = (key.keysym.mod & KMOD_NUM) != 0;
    press.repeat = key.repeat != 0;
    return press;
}

}  // namespace

KeyboardInput keyboard_input(const SDL_Event& event) {
    if (event.type == SDL_TEXTINPUT) return typed_text_input(event.text.text);
    if (event.type == SDL_KEYDOWN) return key_press_input(key_press(event.key));
    return {};
}

}  // namespace bkt
