#include "platform/sdl/window_inputs.h"

#include <algorithm>

#include "platform/sdl/window_keyboard.h"
#include "platform/steady_time.h"

namespace bkt {

namespace {

// SDL would otherwise read the controllers by itself, and while one is
// plugged in it then wakes the window's thread every millisecond; here they
// are read this often while one is open, and at every wake otherwise (which
// also finds a controller plugged in).
constexpr Uint32 controller_look_interval_ms = 8;
// A test's controller script is looked at this often.
constexpr Uint32 test_script_look_interval_ms = 20;
constexpr std::int64_t ns_per_ms = 1'000'000;

Uint32 controller_subsystem_flags() {
    SDL_SetHint(SDL_HINT_AUTO_UPDATE_JOYSTICKS, "0");
    return SDL_INIT_GAMECONTROLLER;
}

}  // namespace

WindowInputs::WindowInputs(bool key_places)
    : key_places_(key_places),
      controller_subsystem_(controller_subsystem_flags()),
      test_script_(VirtualControllerScript::from_environment()) {}

bool WindowInputs::handle(const SDL_Event& event, WindowMailbox& mailbox) {
    std::vector<std::string> controller_keys;
    if (controllers_.handle(event, steady_now_ns(), controller_keys)) {
        mailbox.post_keys(controller_keys);
        return false;
    }
    WindowKeyPresses presses = keyboard_presses(event, key_places_);
    mailbox.post_presses(std::move(presses.keys));
    return presses.toggle_fullscreen;
}

void WindowInputs::update(WindowMailbox& mailbox) {
    if (!controller_subsystem_.ok()) return;
    if (test_script_) test_script_->run_new_lines();
    SDL_GameControllerUpdate();
    mailbox.post_keys(controllers_.repeats(steady_now_ns()));
}

Uint32 WindowInputs::wait_ms(Uint32 idle_ms) const {
    Uint32 wait = idle_ms;
    if (controllers_.any_open()) wait = std::min(wait, controller_look_interval_ms);
    if (test_script_) wait = std::min(wait, test_script_look_interval_ms);
    if (const std::optional<std::int64_t> repeat_ns = controllers_.next_repeat_ns()) {
        const std::int64_t until_ns = std::max<std::int64_t>(*repeat_ns - steady_now_ns(), 0);
        wait = std::min(wait, Uint32((until_ns + ns_per_ms - 1) / ns_per_ms));
    }
    return wait;
}

}  // namespace bkt
