#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace bkt {

// One key press on its way to the game, with the key it gives depending on
// what the game is doing when it is taken: a typed answer (a typed line or a
// wait for a key, Machine::awaiting_typed_keys) takes what the layout typed;
// the running game (the battle, the menu) takes `when_running` where it is
// set. Keys by place set it; without them a press is only what it typed.
struct PostedKey {
    std::string typed;
    std::optional<std::string> when_running;

    const std::string& taken(bool awaiting_typed_keys) const {
        return awaiting_typed_keys || !when_running ? typed : *when_running;
    }
};

// Keys by place: the battle's player keys and "r", "m", "+", "-" come from the
// key's place on the keyboard as on a US layout, whatever the layout in use.
// The places are named as USB HID usages (SDL's scancodes are the same numbers)
// and as the browser's KeyboardEvent.code names. Nothing for other places.
std::optional<std::string> key_at_usb_place(int usb_usage);
std::optional<std::string> key_at_dom_place(std::string_view dom_code);

// A key press at one of the places, with what the layout typed for it (may be
// empty).
PostedKey placed_press(std::string placed, std::string typed);
// A key typed at no place. Without key places it is only what it typed; with
// them, while the game runs it gives nothing when it is one of the place keys'
// texts (each has its one place then), and itself otherwise.
PostedKey typed_press(std::string typed, bool key_places);

}  // namespace bkt
