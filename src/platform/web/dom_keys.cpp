/*
 * Turns the page's key-down records into presses for the game. A record is split into a
 * DomKeyEvent, dom_key_input decides whether it typed a character or is a named key, and
 * dom_key_presses wraps the result as posted keys. With key places on, the physical key is looked
 * up first and the typed character only goes along with it.
 */
#include "platform/web/dom_keys.h"

#include <array>
#include <cstdint>
#include <utility>

namespace bkt {

namespace {

constexpr std::array<std::pair<std::string_view, PressedKey>, 10> named_keys = {{
    {"Enter", PressedKey::enter},
    {"Escape", PressedKey::escape},
    {"Backspace", PressedKey::backspace},
    {"Tab", PressedKey::tab},
    {"ArrowUp", PressedKey::up},
    {"ArrowDown", PressedKey::down},
    {"ArrowLeft", PressedKey::left},
    {"ArrowRight", PressedKey::right},
    {"F11", PressedKey::f11},
    // Older browsers name Esc this way.
    {"Esc", PressedKey::escape},
}};

// One UTF-8 character exactly: its lead byte says how long it is.
bool is_one_character(std::string_view utf8) {
    // "é" is the bytes c3 a9: the lead c3 announces two and the size is two, so it passes. "Enter"
    // starts with a one-byte character but has five bytes, so it counts as a name.
    if (utf8.empty()) return false;
    const std::uint8_t lead = std::uint8_t(utf8.front());
    std::size_t length = 1;
    if ((lead & 0xe0) == 0xc0)
        length = 2;
    else if ((lead & 0xf0) == 0xe0)
        length = 3;
    else if ((lead & 0xf8) == 0xf0)
        length = 4;
    return utf8.size() == length;
}

// Both Enter keys have the same name, so only the code tells the keypad's apart. A name not in the
// table becomes `other`.
PressedKey pressed_key(const DomKeyEvent& event) {
    for (const auto& [name, key] : named_keys) {
        if (event.key != name) continue;
        if (key == PressedKey::enter && event.code == "NumpadEnter")
            return PressedKey::keypad_enter;
        return key;
    }
    return PressedKey::other;
}

}  // namespace

std::optional<DomKeyEvent> parse_dom_key_record(std::string_view record) {
    // The shortest record is two flags and the tab. The search starts behind the flags, so the
    // code may be empty, and the key is everything after that first tab.
    if (record.size() < 3) return std::nullopt;
    const std::size_t tab = record.find('\t', 2);
    if (tab == std::string_view::npos) return std::nullopt;
    DomKeyEvent event;
    event.alt = record[0] == 'a';
    event.repeat = record[1] == 'r';
    event.code = std::string(record.substr(2, tab - 2));
    event.key = std::string(record.substr(tab + 1));
    return event;
}

KeyboardInput dom_key_input(const DomKeyEvent& event) {
    // This comes before the named keys, so Alt and repeat play no part for a typed character.
    if (is_one_character(event.key)) return typed_text_input(event.key);
    KeyPress press;
    press.key = pressed_key(event);
    press.alt = event.alt;
    press.repeat = event.repeat;
    // The browser reports keypad cursor keys by name already; Num Lock is its business.
    return key_press_input(press);
}

DomKeyPresses dom_key_presses(const DomKeyEvent& event, bool key_places) {
    DomKeyPresses presses;
    const KeyboardInput input = dom_key_input(event);
    if (key_places) {
        if (std::optional<std::string> placed = key_at_dom_place(event.code)) {
            // A key that typed nothing still gives its place's key, with an empty typed text.
            // Returning here also leaves toggle_fullscreen false.
            std::string typed = input.keys.empty() ? std::string() : input.keys.front();
            presses.keys.push_back(placed_press(std::move(*placed), std::move(typed)));
            return presses;
        }
    }
    presses.toggle_fullscreen = input.toggle_fullscreen;
    for (const std::string& key : input.keys) presses.keys.push_back(typed_press(key, key_places));
    return presses;
}

}  // namespace bkt
