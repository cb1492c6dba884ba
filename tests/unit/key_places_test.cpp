// Keys by place: the US key at each place, by USB usage (SDL's scancodes) and
// by the browser's code names, and which key a press gives to a typed answer
// and to the running game.
#include <gtest/gtest.h>

#include "platform/key_places.h"

namespace bkt {
namespace {

TEST(KeyPlaces, ThePlacesGiveTheirUsKeysInEveryBackend) {
    struct Case {
        int usb_usage;
        const char* dom_code;
        std::optional<std::string> key;
    };
    const Case cases[] = {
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
        // Typed answers and other keys have no place here.
        {0x1c, "KeyY", std::nullopt},
        {0x11, "KeyN", std::nullopt},
        {0x04, "KeyA", std::nullopt},
        {0x28, "Enter", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(key_at_usb_place(c.usb_usage), c.key) << c.dom_code;
        EXPECT_EQ(key_at_dom_place(c.dom_code), c.key) << c.dom_code;
    }
}

TEST(KeyPlaces, ATypedAnswerTakesTheLayoutsKeyTheRunningGameThePlace) {
    struct Case {
        const char* what;
        PostedKey press;
        std::string waiting;  // the game waits for a typed answer
        std::string running;  // the battle or the menu takes it
    };
    const Case cases[] = {
        {"no places: what was typed", typed_press("q", false), "q", "q"},
        {"AZERTY 'a' at US q's place", placed_press("q", "a"), "a", "q"},
        {"AZERTY '&' at US 1's place", placed_press("1", "&"), "&", "1"},
        {"a place whose key typed nothing", placed_press("w", ""), "", "w"},
        {"AZERTY 'q' at US a's place: not a battle key", typed_press("q", true), "q", ""},
        {"'m' at another place", typed_press("m", true), "m", ""},
        {"'y' is an answer anywhere", typed_press("y", true), "y", "y"},
        {"Enter", typed_press("\r", true), "\r", "\r"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.press.taken(true), c.waiting) << c.what;
        EXPECT_EQ(c.press.taken(false), c.running) << c.what;
    }
}

}  // namespace
}  // namespace bkt
