#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bkt {

// The controls of a game controller the game uses, named by their place on a
// standard pad (the A button is the south one). The stick's up and down count
// as buttons once it is pushed past the dead zone.
enum class ControllerButton {
    dpad_up,
    dpad_down,
    stick_up,
    stick_down,
    south,  // A
    east,   // B
    north,  // Y
    back,
    start,
};
inline constexpr int controller_button_count = 9;

// The stick's vertical axis as SDL and the Gamepad API report it, scaled to
// -32768 (up) .. 32767 (down). Inside the dead zone it counts as centred.
inline constexpr int stick_dead_zone = 12000;

// The four key sets, taken by controllers in the order they come (a set
// freed by a controller pulled out goes to the next one plugged in).
inline constexpr int controller_sets = 4;

// A held control gives its key again after this, then at this interval, as a
// held keyboard key does.
inline constexpr std::int64_t controller_repeat_delay_ns = 500'000'000;
inline constexpr std::int64_t controller_repeat_interval_ns = 50'000'000;

// Turns what the backends see of game controllers into the keys a keyboard
// would give: the first controller plays 1P's keys "1" "q" "w", the second the
// arrows, the third "p" "l" "k", the fourth "d" "c" space; Start gives Enter
// (Esc while Back is held), Y types "y", B types "n". Controllers are named by
// the backend's own ids. Times are the backend's wall clock.
class ControllerKeys {
  public:
    // A controller came. False when all four sets are taken (it plays nothing).
    bool connect(int controller_id);
    // A controller went: its set is free, its held controls are let go.
    void disconnect(int controller_id);
    bool connected(int controller_id) const { return find(controller_id) != nullptr; }
    bool any_connected() const;
    // Which set a controller plays (0 to 3), if any.
    std::optional<int> set_of(int controller_id) const;

    // A control pressed or let go: the keys it gives now.
    std::vector<std::string> button(int controller_id, ControllerButton control, bool pressed,
                                    std::int64_t now_ns);
    // The stick's vertical position: presses or lets go of stick_up/stick_down.
    std::vector<std::string> stick(int controller_id, int vertical, std::int64_t now_ns);
    // The whole state at once, as the Gamepad API gives it: a bit per
    // ControllerButton pressed (the stick's bits are ignored) and the stick.
    std::vector<std::string> snapshot(int controller_id, std::uint32_t pressed_bits, int vertical,
                                      std::int64_t now_ns);

    // The repeats due by now, in order.
    std::vector<std::string> repeats(std::int64_t now_ns);
    // When the next repeat is due; nothing while no control is held.
    std::optional<std::int64_t> next_repeat_ns() const;

  private:
    struct Controller {
        int id = 0;
        int set = 0;
        std::array<bool, controller_button_count> held{};
        // When each held control gives its next repeat.
        std::array<std::int64_t, controller_button_count> repeat_at_ns{};
    };
    Controller* find(int controller_id);
    const Controller* find(int controller_id) const;
    // The key a control of this controller gives now; empty: none.
    std::string key_of(const Controller& controller, ControllerButton control) const;

    std::array<std::optional<Controller>, controller_sets> sets_;
};

}  // namespace bkt
