#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/controller_keys.h"

namespace bkt {

// One look of the page at a gamepad (the Gamepad API's standard mapping), or
// its going away.
struct GamepadLook {
    int index = 0;                   // Gamepad.index
    bool connected = true;           // false: it went
    std::uint32_t pressed_bits = 0;  // bit i: standard button i pressed
    int vertical = 0;                // the left stick's axis 1, -32768 (up) .. 32767
};

// The page hands a look over as one line of text: "G", the index, a tab, the
// pressed bits, a tab, the axis ("G0\t4608\t-32767"); or "X" and the index when
// the gamepad went.
std::optional<GamepadLook> parse_gamepad_record(std::string_view record);

// What the look gives as keys: a gamepad seen for the first time takes a set,
// one gone frees it (ControllerKeys).
std::vector<std::string> gamepad_keys(ControllerKeys& controllers, const GamepadLook& look,
                                      std::int64_t now_ns);

}  // namespace bkt
