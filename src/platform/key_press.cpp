/*
 * Turns a key press or typed text into the game's keys and a fullscreen request. A press is tested
 * as a fullscreen switch first, and one that is gives no keys. Otherwise a table supplies at most
 * one text, and a press without a row gives nothing.
 */
#include "platform/key_press.h"

#include <array>

#include "machine/key_buffer.h"
#include "platform/typed_text_keys.h"

namespace bkt {

namespace {

struct PressedKeyText {
    PressedKey key;
    const std::string* text;
    bool only_without_num_lock;  // the keypad's digits type through text with Num Lock on
};

const std::array<PressedKeyText, 13>& pressed_key_texts() {
    static const std::array<PressedKeyText, 13> table = {{
        {PressedKey::enter, &keys::enter, false},
        {PressedKey::keypad_enter, &keys::enter, false},
        {PressedKey::escape, &keys::esc, false},
        {PressedKey::backspace, &keys::backspace, false},
        {PressedKey::tab, &keys::tab, false},
        {PressedKey::up, &keys::up, false},
        {PressedKey::down, &keys::down, false},
        {PressedKey::left, &keys::left, false},
        {PressedKey::right, &keys::right, false},
        {PressedKey::keypad_8, &keys::up, true},
        {PressedKey::keypad_2, &keys::down, true},
        {PressedKey::keypad_4, &keys::left, true},
        {PressedKey::keypad_6, &keys::right, true},
    }};
    return table;
}

// Must be asked before the table, where Alt+Enter would match as a plain Enter.
bool is_fullscreen_switch(const KeyPress& press) {
    if (press.key == PressedKey::f11) return true;
    return (press.key == PressedKey::enter || press.key == PressedKey::keypad_enter) && press.alt;
}

}  // namespace

KeyboardInput key_press_input(const KeyPress& press) {
    KeyboardInput input;
    if (is_fullscreen_switch(press)) {
        // Repeats from a held key are swallowed too: they neither flip the window back and forth
        // nor reach the game.
        input.toggle_fullscreen = !press.repeat;
        return input;
    }
    for (const PressedKeyText& entry : pressed_key_texts()) {
        if (entry.key != press.key) continue;
        // With Num Lock on, keypad 8 gives nothing here; its digit comes as typed text, and an
        // "up" as well would make one press count twice.
        if (entry.only_without_num_lock && press.num_lock) continue;
        input.keys.push_back(*entry.text);
        break;
    }
    return input;
}

KeyboardInput typed_text_input(std::string_view utf8) {
    return {keys_from_typed_text(utf8), false};
}

}  // namespace bkt
