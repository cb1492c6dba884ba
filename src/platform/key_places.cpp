/*
 * Finds the fixed text of a key's place in one table, by USB usage or by browser code, and pairs a
 * press's two possible texts in a PostedKey, whose taken() later picks one.
 */
#include "platform/key_places.h"

#include <array>
#include <utility>

namespace bkt {

namespace {

struct KeyPlace {
    int usb_usage;
    std::string_view dom_code;
    std::string_view key;
};
// The US keys at their places; "+" is on the key of "=" (Shift or not) and
// on the keypad, "-" on its own key and on the keypad.
constexpr std::array<KeyPlace, 15> key_places = {{
    {0x1e, "Digit1", "1"},
    {0x14, "KeyQ", "q"},
    {0x1a, "KeyW", "w"},
    {0x07, "KeyD", "d"},
    {0x06, "KeyC", "c"},
    {0x2c, "Space", " "},
    {0x13, "KeyP", "p"},
    {0x0f, "KeyL", "l"},
    {0x0e, "KeyK", "k"},
    {0x15, "KeyR", "r"},
    {0x10, "KeyM", "m"},
    {0x2e, "Equal", "+"},
    {0x57, "NumpadAdd", "+"},
    {0x2d, "Minus", "-"},
    {0x56, "NumpadSubtract", "-"},
}};

// The match is exact: "Q" is no place key, so typed_press lets it through to the running game.
bool is_place_key(std::string_view key) {
    for (const KeyPlace& place : key_places)
        if (place.key == key) return true;
    return false;
}

}  // namespace

std::optional<std::string> key_at_usb_place(int usb_usage) {
    for (const KeyPlace& place : key_places)
        if (place.usb_usage == usb_usage) return std::string(place.key);
    return std::nullopt;
}

std::optional<std::string> key_at_dom_place(std::string_view dom_code) {
    for (const KeyPlace& place : key_places)
        if (place.dom_code == dom_code) return std::string(place.key);
    return std::nullopt;
}

PostedKey placed_press(std::string placed, std::string typed) {
    return {std::move(typed), std::move(placed)};
}

PostedKey typed_press(std::string typed, bool key_places) {
    if (!key_places) return {std::move(typed), std::nullopt};
    // Empty differs from nullopt: taken() hands the empty text to the running game, where nullopt
    // would fall back to `typed`. With key places on, "q" typed elsewhere gives "" there and "q"
    // to a typed answer.
    std::string when_running = is_place_key(typed) ? std::string() : typed;
    return {std::move(typed), std::move(when_running)};
}

}  // namespace bkt
