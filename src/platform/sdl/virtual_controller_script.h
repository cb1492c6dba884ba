#pragma once
#include <SDL.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace bkt {

// For tests only: game controllers without hardware. SDL's virtual joysticks,
// plugged in, pressed and pulled out by a script file that the test appends
// lines to while the game runs (the window reads new lines as it goes):
//
//     attach              a new controller; they are numbered 0, 1, ... in order
//     detach N            pulls controller N out
//     press N BUTTON      BUTTON: a b y back start up down (the D-pad)
//     release N BUTTON
//     stick N VALUE       the left stick's vertical axis, -32768 (up) to 32767
//
// The window backend runs it when BKT_TEST_CONTROLLER_SCRIPT names the file.
class VirtualControllerScript {
  public:
    // Null when the variable is not set.
    static std::unique_ptr<VirtualControllerScript> from_environment();

    explicit VirtualControllerScript(std::string path) : path_(std::move(path)) {}
    VirtualControllerScript(const VirtualControllerScript&) = delete;
    VirtualControllerScript& operator=(const VirtualControllerScript&) = delete;
    ~VirtualControllerScript();

    // Runs the lines added since the last call.
    void run_new_lines();

  private:
    struct JoystickCloser {
        void operator()(SDL_Joystick* joystick) const { SDL_JoystickClose(joystick); }
    };
    struct Pad {
        SDL_JoystickID id = -1;
        // Our own handle, for setting its state; null once pulled out.
        std::unique_ptr<SDL_Joystick, JoystickCloser> joystick;
    };
    void run(const std::string& line);
    void attach();
    void detach(std::size_t number);

    std::string path_;
    std::streamoff read_to_ = 0;
    std::string partial_;  // a line not yet ended
    std::vector<Pad> pads_;
};

}  // namespace bkt
