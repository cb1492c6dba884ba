/*
 * Turns the page's gamepad records into key strings. parse_gamepad_record checks one line of text
 * and gives a GamepadLook, or nothing when a part is malformed. gamepad_keys then renumbers the
 * look's button bits from the browser's order to ControllerButton's and passes them on to the
 * caller's ControllerKeys; nothing is remembered here between looks.
 */
#include "platform/web/dom_gamepads.h"

#include <array>
#include <charconv>
#include <utility>

namespace bkt {

namespace {

// The standard mapping's buttons the game uses.
constexpr std::array<std::pair<int, ControllerButton>, 7> standard_buttons = {{
    {12, ControllerButton::dpad_up},
    {13, ControllerButton::dpad_down},
    {0, ControllerButton::south},
    {1, ControllerButton::east},
    {3, ControllerButton::north},
    {8, ControllerButton::back},
    {9, ControllerButton::start},
}};

// Succeeds only when the number fills the whole text: "12x", an empty text or a value too large
// for Number fails. After a failure `out` may already hold a number (12 for "12x"), so callers
// drop the look.
template <typename Number>
bool parse_whole(std::string_view text, Number& out) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

}  // namespace

std::optional<GamepadLook> parse_gamepad_record(std::string_view record) {
    if (record.empty()) return std::nullopt;
    GamepadLook look;
    const char kind = record.front();
    record.remove_prefix(1);
    if (kind == 'X') {
        look.connected = false;
        if (!parse_whole(record, look.index)) return std::nullopt;
        return look;
    }
    if (kind != 'G') return std::nullopt;
    const std::size_t first_tab = record.find('\t');
    // Without a first tab, npos + 1 wraps to 0 and this search finds nothing either, so one check
    // can cover both.
    const std::size_t second_tab = record.find('\t', first_tab + 1);
    if (first_tab == std::string_view::npos || second_tab == std::string_view::npos)
        return std::nullopt;
    // With the G gone, "0\t4608\t-32767" has its tabs at 1 and 6, which gives 0, 4608 and -32767.
    // A third tab would end up in the axis text and fail there.
    if (!parse_whole(record.substr(0, first_tab), look.index) ||
        !parse_whole(record.substr(first_tab + 1, second_tab - first_tab - 1), look.pressed_bits) ||
        !parse_whole(record.substr(second_tab + 1), look.vertical))
        return std::nullopt;
    if (look.vertical < -32768 || look.vertical > 32767) return std::nullopt;
    return look;
}

std::vector<std::string> gamepad_keys(ControllerKeys& controllers, const GamepadLook& look,
                                      std::int64_t now_ns) {
    if (!look.connected) {
        controllers.disconnect(look.index);
        return {};
    }
    if (!controllers.connect(look.index)) return {};
    // 4608 is bits 12 and 9, so dpad_up and start are set, each at the bit of its own enum value.
    // Standard buttons outside the table are dropped.
    std::uint32_t pressed = 0;
    for (const auto& [standard, button] : standard_buttons)
        if ((look.pressed_bits >> standard) & 1u) pressed |= std::uint32_t(1) << int(button);
    return controllers.snapshot(look.index, pressed, look.vertical, now_ns);
}

}  // namespace bkt
