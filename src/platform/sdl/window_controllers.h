#pragma once
#include <SDL.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/controller_keys.h"

namespace bkt {

// Game controllers in the window: opens each one SDL reports (plugged in
// before the game or during it), closes it when it goes, and turns its button
// and stick events into ControllerKeys' events; the keys come out as a
// keyboard's would.
class WindowControllers {
  public:
    // The keys an SDL event gives; false when it is no controller event.
    bool handle(const SDL_Event& event, std::int64_t now_ns, std::vector<std::string>& keys);
    std::vector<std::string> repeats(std::int64_t now_ns) { return keys_.repeats(now_ns); }
    std::optional<std::int64_t> next_repeat_ns() const { return keys_.next_repeat_ns(); }
    bool any_open() const { return !open_.empty(); }

  private:
    struct ControllerCloser {
        void operator()(SDL_GameController* controller) const {
            SDL_GameControllerClose(controller);
        }
    };
    using ControllerHandle = std::unique_ptr<SDL_GameController, ControllerCloser>;

    void open(int device_index);
    void close(SDL_JoystickID id);

    ControllerKeys keys_;
    std::vector<std::pair<SDL_JoystickID, ControllerHandle>> open_;
};

}  // namespace bkt
