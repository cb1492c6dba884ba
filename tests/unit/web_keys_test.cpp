// The page's key-down events become the same keys as in the window.
#include <gtest/gtest.h>

#include "machine/key_buffer.h"
#include "platform/web/dom_keys.h"

namespace bkt {
namespace {

using Keys = std::vector<std::string>;

// The result follows the event's key, not its code: Numpad8 gives "8" or up depending on what the
// page says was typed. Names such as "Shift", "F5" or "Dead" must give nothing rather than be
// spelt out as letters.
TEST(WebKeys, PageKeyEventsGiveTheWindowsKeys) {
    struct Case {
        const char* what;
        DomKeyEvent event;
        Keys keys;
        bool toggle_fullscreen;
    };
    // The event's fields are key, code, Alt and repeat; the last two are false where a row leaves
    // them out.
    const Case cases[] = {
        {"a letter", {"q", "KeyQ"}, {"q"}, false},
        {"a capital (Shift or Caps Lock)", {"Q", "KeyQ"}, {"Q"}, false},
        {"space", {" ", "Space"}, {" "}, false},
        {"plus on the keypad", {"+", "NumpadAdd"}, {"+"}, false},
        {"a digit from the keypad with Num Lock", {"8", "Numpad8"}, {"8"}, false},
        {"keypad 8 without Num Lock is up", {"ArrowUp", "Numpad8"}, {keys::up}, false},
        {"a held letter repeats", {"d", "KeyD", false, true}, {"d"}, false},
        {"a character of code page 437", {"\xc3\xa9", "Digit2"}, {"\x82"}, false},
        {"a character code page 437 lacks", {"\xe2\x82\xac", "KeyE"}, {}, false},
        {"Enter", {"Enter", "Enter"}, {keys::enter}, false},
        {"keypad Enter", {"Enter", "NumpadEnter"}, {keys::enter}, false},
        {"Esc", {"Escape", "Escape"}, {keys::esc}, false},
        {"Esc by its older name", {"Esc", "Escape"}, {keys::esc}, false},
        {"Backspace", {"Backspace", "Backspace"}, {keys::backspace}, false},
        {"Tab", {"Tab", "Tab"}, {keys::tab}, false},
        {"down", {"ArrowDown", "ArrowDown"}, {keys::down}, false},
        {"left", {"ArrowLeft", "ArrowLeft"}, {keys::left}, false},
        {"right", {"ArrowRight", "ArrowRight"}, {keys::right}, false},
        {"F11 switches full screen", {"F11", "F11"}, {}, true},
        {"Alt+Enter switches full screen", {"Enter", "Enter", true}, {}, true},
        {"held Alt+Enter switches once", {"Enter", "Enter", true, true}, {}, false},
        {"Shift alone", {"Shift", "ShiftLeft"}, {}, false},
        {"a dead key", {"Dead", "Quote"}, {}, false},
        {"another function key", {"F5", "F5"}, {}, false},
        {"an empty key", {"", ""}, {}, false},
    };
    for (const Case& c : cases) {
        const KeyboardInput input = dom_key_input(c.event);
        EXPECT_EQ(input.keys, c.keys) << c.what;
        // Holding a letter repeats its key, but a repeated Alt+Enter must not switch again, or
        // full screen would flicker on and off while it is held. Neither the first nor a repeated
        // Alt+Enter passes an Enter on to the game.
        EXPECT_EQ(input.toggle_fullscreen, c.toggle_fullscreen) << c.what;
    }
}

// A record is two flag characters, the code, a tab and the key. The first flag is "a" for Alt and
// the second "r" for a repeat, with "-" where unset: "a-Enter\tEnter" is Alt with Enter, not
// repeated.
TEST(WebKeys, ReadsThePagesKeyRecords) {
    struct Case {
        const char* record;
        bool good;
        DomKeyEvent event;
    };
    // The first tab ends the code and all that follows is the key, so "--Tab\t\t" gives the code
    // "Tab" and a tab as its key. The code may be empty, but a record without a tab, or too short
    // for both flags, is refused.
    const Case cases[] = {
        {"--KeyQ\tq", true, {"q", "KeyQ", false, false}},
        {"a-Enter\tEnter", true, {"Enter", "Enter", true, false}},
        {"-rArrowUp\tArrowUp", true, {"ArrowUp", "ArrowUp", false, true}},
        {"--Tab\t\t", true, {"\t", "Tab", false, false}},  // a tab as the key itself
        {"--\t\xc3\xa9", true, {"\xc3\xa9", "", false, false}},
        {"--KeyQ", false, {}},
        {"-", false, {}},
        {"", false, {}},
    };
    for (const Case& c : cases) {
        const auto event = parse_dom_key_record(c.record);
        // A mismatch here ends the whole test, leaving later records unchecked, because the event
        // must not be read when there is none.
        ASSERT_EQ(event.has_value(), c.good) << c.record;
        // A record rightly refused has no fields to compare.
        if (!event) continue;
        EXPECT_EQ(event->key, c.event.key) << c.record;
        EXPECT_EQ(event->code, c.event.code) << c.record;
        EXPECT_EQ(event->alt, c.event.alt) << c.record;
        EXPECT_EQ(event->repeat, c.event.repeat) << c.record;
    }
}

}  // namespace
}  // namespace bkt
