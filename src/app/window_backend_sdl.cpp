#include "app/window_backend.h"
#include "platform/sdl/window_host.h"

namespace bkt {

std::unique_ptr<Host> open_window(const Options& options, ScheduledInput* script,
                                  std::string& error) {
    const WindowOptions window_options{options.scale, options.fullscreen,
                                       options.replay_path.has_value(), options.replay_speed};
    return create_window_host(window_options, script, error);
}

}  // namespace bkt
