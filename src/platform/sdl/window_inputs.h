#pragma once
#include <SDL.h>

#include <memory>

#include "platform/sdl/sdl_handles.h"
#include "platform/sdl/virtual_controller_script.h"
#include "platform/sdl/window_controllers.h"
#include "platform/sdl/window_mailbox.h"

namespace bkt {

// The players' inputs in the window: the keyboard (by the layout, or with
// `key_places` by the keys' places) and game controllers. Both become keys
// posted to the game, exactly as typed keys are.
class WindowInputs {
  public:
    explicit WindowInputs(bool key_places);

    // Posts the keys of a keyboard or controller event. True when the event
    // asks for the full-screen switch.
    bool handle(const SDL_Event& event, WindowMailbox& mailbox);
    // Between events: reads the controllers (SDL then queues their events),
    // runs a test's controller script and posts the held controls' repeats.
    void update(WindowMailbox& mailbox);
    // How long the window's thread may sleep before update() is due again, at
    // most `idle_ms`.
    Uint32 wait_ms(Uint32 idle_ms) const;

  private:
    bool key_places_;
    sdl::Subsystem controller_subsystem_;
    WindowControllers controllers_;
    std::unique_ptr<VirtualControllerScript> test_script_;
};

}  // namespace bkt
