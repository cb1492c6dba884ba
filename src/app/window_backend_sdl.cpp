#include "app/window_backend.h"
#include "battle/slot_table.h"
#include "platform/sdl/window_host.h"

namespace bkt {

std::optional<int> play_in_window(const Options& options, ScheduledInput* script,
                                  const std::function<int(Host&)>& game, std::string& error) {
    WindowOptions window;
    window.scale = options.scale;
    window.fullscreen = options.fullscreen;
    window.pixels = options.pixels;
    window.verbose = options.verbose;
    window.icon_figure = place(PlaceId::fighter_1).figure;
    window.replay = options.replay_path.has_value();
    window.speed = options.replay_speed;
    window.key_places = options.key_places;
    return run_in_window(window, script, game, error);
}

}  // namespace bkt
