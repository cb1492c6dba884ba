// The page's gamepads and its keys by place: the records the page hands over,
// and the keys they give.
#include <gtest/gtest.h>

#include "machine/key_buffer.h"
#include "platform/web/dom_gamepads.h"
#include "platform/web/dom_keys.h"

namespace bkt {
namespace {

using Keys = std::vector<std::string>;

TEST(WebGamepads, RecordsAreReadAndBrokenOnesRefused) {
    // A G record holds the pad's index, the pressed buttons as a decimal bit set and the vertical
    // position, parted by tabs. 4609 is 4096 + 512 + 1, so bits 12, 9 and 0 are set: D-pad up,
    // Start and A in the next test.
    const std::optional<GamepadLook> look = parse_gamepad_record("G2\t4609\t-32768");
    ASSERT_TRUE(look);
    EXPECT_EQ(look->index, 2);
    EXPECT_TRUE(look->connected);
    EXPECT_EQ(look->pressed_bits, 4609u);
    EXPECT_EQ(look->vertical, -32768);
    const std::optional<GamepadLook> gone = parse_gamepad_record("X3");
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->index, 3);
    EXPECT_FALSE(gone->connected);
    // A record is refused whole when a field is missing, empty, not a number or one too many, and
    // when a number is out of range: negative button bits, or a vertical of 40000, beyond 16 bits.
    for (const char* broken : {"", "G", "G1", "G1\t2", "G1\t2\t", "Gx\t1\t0", "G1\t-1\t0",
                               "G1\t0\t40000", "X", "Xa", "Q1\t0\t0", "G1\t0\t0\t"})
        EXPECT_FALSE(parse_gamepad_record(broken)) << broken;
}

TEST(WebGamepads, TheStandardMappingsButtonsGiveTheControllersKeys) {
    // One state serves all the cases, so their order matters: a look gives keys only for what is
    // newly pressed since that pad's look before. With A still held, D-pad up gives "1" and no
    // second "w".
    ControllerKeys pads;
    const auto look = [](int index, std::uint32_t bits, int vertical = 0) {
        return GamepadLook{index, true, bits, vertical};
    };
    // A button's number in the standard mapping is its bit number, so Start, button 9, is the
    // value 512.
    const auto button = [](int standard) { return std::uint32_t(1) << standard; };
    struct Case {
        const char* what;
        GamepadLook look;
        Keys keys;
    };
    // Key sets go to pads in the order they appear, not by index: pad 0 gets the set where A is
    // "w", pad 1 the one where A is left. When pad 0 goes, pad 5 takes over its set and A gives
    // "w" again. A negative vertical means up.
    const Case cases[] = {
        {"first pad seen, nothing pressed", look(0, 0), {}},
        {"second pad: the arrows' set", look(1, button(0)), {keys::left}},
        {"A", look(0, button(0)), {"w"}},
        {"D-pad up, A still held", look(0, button(0) | button(12)), {"1"}},
        {"D-pad down", look(0, button(13)), {"q"}},
        {"stick up", look(0, 0, -30000), {"1"}},
        {"B", look(0, button(1)), {"n"}},
        {"Y", look(0, button(3)), {"y"}},
        {"X and the shoulders give nothing", look(0, button(2) | button(4) | button(5)), {}},
        {"Start", look(0, button(9)), {keys::enter}},
        {"Back, Start held", look(0, button(8) | button(9)), {keys::esc}},
        {"the first pad goes", {0, false}, {}},
        {"a third pad takes the freed set", look(5, button(0)), {"w"}},
    };
    for (const Case& c : cases) EXPECT_EQ(gamepad_keys(pads, c.look, 0), c.keys) << c.what;
    // Pad 5 has taken over the key set, but pad 0 itself still counts as gone.
    EXPECT_FALSE(pads.connected(0));
}

TEST(WebKeys, ByPlaceTheCodeGivesTheRunningGamesKeyAndTheKeyTheTypedAnswer) {
    struct Case {
        const char* what;
        DomKeyEvent event;
        bool key_places;
        Keys waiting;
        Keys running;
    };
    // With places on, a press carries two answers: AZERTY's "a" at KeyQ is "a" to a typed answer
    // and "q" to the running game. The place KeyA gives the running game no key, so the q typed
    // there serves the typed answer alone.
    const Case cases[] = {
        {"AZERTY 'a' at KeyQ", {"a", "KeyQ"}, true, {"a"}, {"q"}},
        {"AZERTY '&' at Digit1", {"&", "Digit1"}, true, {"&"}, {"1"}},
        {"Shift+= is + anyway", {"+", "Equal"}, true, {"+"}, {"+"}},
        {"'=' at Equal is + by place", {"=", "Equal"}, true, {"="}, {"+"}},
        {"AZERTY 'q' at KeyA", {"q", "KeyA"}, true, {"q"}, {""}},
        {"'y' at KeyY", {"y", "KeyY"}, true, {"y"}, {"y"}},
        {"Enter", {"Enter", "Enter"}, true, {keys::enter}, {keys::enter}},
        {"without places: what it typed", {"a", "KeyQ"}, false, {"a"}, {"a"}},
    };
    for (const Case& c : cases) {
        const DomKeyPresses presses = dom_key_presses(c.event, c.key_places);
        Keys waiting;
        Keys running;
        // The choice between the two falls when a press is taken, not when the page reports it, so
        // one list of presses is asked both ways.
        for (const PostedKey& press : presses.keys) {
            waiting.push_back(press.taken(true));
            running.push_back(press.taken(false));
        }
        EXPECT_EQ(waiting, c.waiting) << c.what;
        EXPECT_EQ(running, c.running) << c.what;
    }
}

}  // namespace
}  // namespace bkt
