// Keys by place: the US key at each place, by USB usage (SDL's scancodes) and
// by the browser's code names, checked against the game's own keys and the
// US layout's places, and which key a press gives to a typed answer and to
// the running game.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "battle/slot_table.h"
#include "platform/key_places.h"

namespace bkt {
namespace {

// Where a US keyboard has a key, from the USB HID usage tables and the
// browser's KeyboardEvent.code names: letters and digits by their rule, the
// few others by name.
struct UsPlace {
    int usb_usage;
    std::string dom_code;
};

std::vector<UsPlace> us_places_of(std::string_view key) {
    if (key.size() != 1) return {};
    const char c = key[0];
    if (c >= 'a' && c <= 'z') return {{0x04 + (c - 'a'), std::string("Key") + char(c - 'a' + 'A')}};
    if (c >= '1' && c <= '9') return {{0x1e + (c - '1'), std::string("Digit") + c}};
    if (c == '0') return {{0x27, "Digit0"}};
    if (c == ' ') return {{0x2c, "Space"}};
    if (c == '+') return {{0x2e, "Equal"}, {0x57, "NumpadAdd"}};  // Shift+= and the keypad's
    if (c == '-') return {{0x2d, "Minus"}, {0x56, "NumpadSubtract"}};
    return {};
}

// The keys the game takes by place: the fighters' typed keys (the arrows are
// not typed, they have no place to move) and the battle's commands.
std::set<std::string> keys_by_place() {
    std::set<std::string> keys = {"r", "m", "+", "-"};
    for (const KeySet& set :
         {slot_data::fighter_1_keys, slot_data::fighter_3_keys, slot_data::fighter_4_keys})
        for (std::string_view key : {set.up, set.down, set.fire}) keys.insert(std::string(key));
    return keys;
}

TEST(KeyPlaces, EveryKeyTheBattleTakesByPlaceIsFoundAtItsUsPlaceInEveryBackend) {
    const std::set<std::string> keys = keys_by_place();
    ASSERT_EQ(keys.size(), 13u);
    for (const std::string& key : keys) {
        const std::vector<UsPlace> places = us_places_of(key);
        ASSERT_FALSE(places.empty()) << "'" << key << "'";
        for (const UsPlace& place : places) {
            EXPECT_EQ(key_at_usb_place(place.usb_usage), key) << place.dom_code;
            EXPECT_EQ(key_at_dom_place(place.dom_code), key) << place.dom_code;
        }
    }
}

TEST(KeyPlaces, NoOtherPlaceGivesAKey) {
    const std::set<std::string> keys = keys_by_place();
    std::set<int> usages;
    std::set<std::string> dom_codes;
    for (const std::string& key : keys)
        for (const UsPlace& place : us_places_of(key)) {
            usages.insert(place.usb_usage);
            dom_codes.insert(place.dom_code);
        }
    for (int usage = 0; usage < 0x100; ++usage) {
        if (usages.count(usage)) continue;
        EXPECT_EQ(key_at_usb_place(usage), std::nullopt) << usage;
    }

    // Every letter, digit and keypad digit, and a few keys beside the places.
    std::vector<std::string> others = {"Enter",       "Escape",         "Backspace",    "Tab",
                                       "Comma",       "Period",         "Slash",        "Semicolon",
                                       "Quote",       "ArrowUp",        "ArrowDown",    "ArrowLeft",
                                       "NumpadEnter", "NumpadMultiply", "NumpadDivide", ""};
    for (char c = 'A'; c <= 'Z'; ++c) others.push_back(std::string("Key") + c);
    for (char c = '0'; c <= '9'; ++c) {
        others.push_back(std::string("Digit") + c);
        others.push_back(std::string("Numpad") + c);
    }
    for (const std::string& code : others) {
        if (dom_codes.count(code)) continue;
        EXPECT_EQ(key_at_dom_place(code), std::nullopt) << code;
    }
    // The names are the browser's, exactly.
    EXPECT_EQ(key_at_dom_place("keyq"), std::nullopt);
    EXPECT_EQ(key_at_dom_place("q"), std::nullopt);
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
