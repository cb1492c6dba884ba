/*
 * Translates SDL's game controller events into key strings by way of ControllerKeys. An added
 * device is opened and kept in open_ under its instance id, and keys_ knows it by the same id, so
 * the two have to be changed together. Button and vertical left stick events go to keys_ with that
 * id, and the keys it returns are added to the caller's list.
 */
#include "platform/sdl/window_controllers.h"

#include <array>

namespace bkt {

namespace {

constexpr std::array<std::pair<SDL_GameControllerButton, ControllerButton>, 7> sdl_buttons = {{
    {SDL_CONTROLLER_BUTTON_DPAD_UP, ControllerButton::dpad_up},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, ControllerButton::dpad_down},
    {SDL_CONTROLLER_BUTTON_A, ControllerButton::south},
    {SDL_CONTROLLER_BUTTON_B, ControllerButton::east},
    {SDL_CONTROLLER_BUTTON_Y, ControllerButton::north},
    {SDL_CONTROLLER_BUTTON_BACK, ControllerButton::back},
    {SDL_CONTROLLER_BUTTON_START, ControllerButton::start},
}};

void append(std::vector<std::string>& keys, std::vector<std::string> more) {
    for (std::string& key : more) keys.push_back(std::move(key));
}

}  // namespace

void WindowControllers::open(int device_index) {
    // The added event carries a device index, while the removed, button and axis events carry the
    // instance id, so the id is what gets stored.
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(device_index);
    for (const auto& [open_id, handle] : open_)
        if (open_id == id) return;
    // A fifth controller has no set to play.
    if (!keys_.connect(int(id))) return;
    ControllerHandle controller(SDL_GameControllerOpen(device_index));
    if (!controller) {
        // Takes back the connect above, so a controller that would not open does not hold a set of
        // keys.
        keys_.disconnect(int(id));
        return;
    }
    open_.emplace_back(id, std::move(controller));
}

void WindowControllers::close(SDL_JoystickID id) {
    keys_.disconnect(int(id));
    for (auto it = open_.begin(); it != open_.end(); ++it) {
        if (it->first != id) continue;
        open_.erase(it);
        return;
    }
}

bool WindowControllers::handle(const SDL_Event& event, std::int64_t now_ns,
                               std::vector<std::string>& keys) {
    switch (event.type) {
        case SDL_CONTROLLERDEVICEADDED:
            open(event.cdevice.which);
            return true;
        case SDL_CONTROLLERDEVICEREMOVED:
            close(event.cdevice.which);
            return true;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            for (const auto& [sdl_button, button] : sdl_buttons) {
                if (sdl_button != event.cbutton.button) continue;
                append(keys, keys_.button(int(event.cbutton.which), button,
                                          event.type == SDL_CONTROLLERBUTTONDOWN, now_ns));
            }
            // True even for a button outside the table: the event was a controller's, though it
            // gave no key.
            return true;
        case SDL_CONTROLLERAXISMOTION:
            if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY)
                append(keys, keys_.stick(int(event.caxis.which), event.caxis.value, now_ns));
            return true;
        default:
            return false;
    }
}

}  // namespace bkt
