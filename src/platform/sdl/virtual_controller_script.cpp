/*
 * Reads a script file that grows while the game runs and turns each finished line into calls on
 * SDL's virtual joysticks. Reading goes on at the byte where the last call stopped, an unfinished
 * tail waits in partial_, and whole lines go to run. A controller's number is its index in pads_,
 * so an entry stays in place after a detach and only loses its handle.
 */
#include "platform/sdl/virtual_controller_script.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <utility>

namespace bkt {

namespace {

// The button values are used directly as joystick button indexes; attach makes room for them by
// asking for SDL_CONTROLLER_BUTTON_MAX buttons.
constexpr std::array<std::pair<std::string_view, SDL_GameControllerButton>, 7> button_names = {{
    {"a", SDL_CONTROLLER_BUTTON_A},
    {"b", SDL_CONTROLLER_BUTTON_B},
    {"y", SDL_CONTROLLER_BUTTON_Y},
    {"back", SDL_CONTROLLER_BUTTON_BACK},
    {"start", SDL_CONTROLLER_BUTTON_START},
    {"up", SDL_CONTROLLER_BUTTON_DPAD_UP},
    {"down", SDL_CONTROLLER_BUTTON_DPAD_DOWN},
}};

// The device index SDL gives a joystick now (it changes as others come and go).
int device_index_of(SDL_JoystickID id) {
    for (int index = 0; index < SDL_NumJoysticks(); ++index)
        if (SDL_JoystickGetDeviceInstanceID(index) == id) return index;
    return -1;
}

}  // namespace

std::unique_ptr<VirtualControllerScript> VirtualControllerScript::from_environment() {
    const char* path = std::getenv("BKT_TEST_CONTROLLER_SCRIPT");
    if (!path || !*path) return nullptr;
    return std::make_unique<VirtualControllerScript>(path);
}

VirtualControllerScript::~VirtualControllerScript() {
    for (std::size_t number = 0; number < pads_.size(); ++number) detach(number);
}

void VirtualControllerScript::run_new_lines() {
    // Binary mode keeps text.size() equal to the bytes read, which read_to_ relies on as a file
    // offset.
    std::ifstream file(path_, std::ios::binary);
    if (!file) return;
    file.seekg(read_to_);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    read_to_ += std::streamoff(text.size());
    // A line may arrive in pieces: "press 0" in one call and " a" with its line end in the next
    // run once, as "press 0 a".
    partial_ += text;
    std::size_t end = 0;
    while ((end = partial_.find('\n')) != std::string::npos) {
        const std::string line = partial_.substr(0, end);
        partial_.erase(0, end + 1);
        run(line);
    }
}

void VirtualControllerScript::run(const std::string& line) {
    std::istringstream words(line);
    std::string command;
    std::size_t number = 0;
    if (!(words >> command)) return;
    if (command == "attach") {
        attach();
        return;
    }
    if (!(words >> number) || number >= pads_.size() || !pads_[number].joystick) {
        std::cerr << "boundarium: controller script: no such controller in '" << line << "'\n";
        return;
    }
    SDL_Joystick* joystick = pads_[number].joystick.get();
    std::string argument;
    words >> argument;
    if (command == "detach") {
        detach(number);
    } else if (command == "press" || command == "release") {
        for (const auto& [name, button] : button_names)
            if (name == argument)
                SDL_JoystickSetVirtualButton(joystick, button, command == "press" ? 1 : 0);
    } else if (command == "stick") {
        // atoi gives 0 for a missing or non-numeric value, which centres the stick; 40000 is
        // clamped to 32767 before the narrowing cast.
        SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTY,
                                   Sint16(std::clamp(std::atoi(argument.c_str()), -32768, 32767)));
    } else {
        std::cerr << "boundarium: controller script: unknown line '" << line << "'\n";
    }
}

void VirtualControllerScript::attach() {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "Virtual test controller";
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    Pad pad;
    if (index >= 0) {
        pad.id = SDL_JoystickGetDeviceInstanceID(index);
        pad.joystick.reset(SDL_JoystickOpen(index));
    }
    if (!pad.joystick) std::cerr << "boundarium: controller script: " << SDL_GetError() << '\n';
    // Stored even when attaching failed, so later controllers keep the numbers the script counts
    // on.
    pads_.push_back(std::move(pad));
}

void VirtualControllerScript::detach(std::size_t number) {
    Pad& pad = pads_[number];
    if (!pad.joystick) return;
    pad.joystick.reset();
    // Looked up only now, by id, because a device's index shifts as others come and go.
    const int index = device_index_of(pad.id);
    if (index >= 0) SDL_JoystickDetachVirtual(index);
}

}  // namespace bkt
