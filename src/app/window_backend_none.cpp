// The window for builds without one (the build for node): only --headless runs.
#include "app/window_backend.h"

namespace bkt {

std::unique_ptr<Host> open_window(const Options& /*options*/, ScheduledInput* /*script*/,
                                  std::string& error) {
    error = "this build has no window; run it with --headless";
    return nullptr;
}

}  // namespace bkt
