// The window for builds without one (the build for node): only --headless runs.
#include "app/window_backend.h"

namespace bkt {

std::optional<ExitCode> play_in_window(
    const Options& /*options*/, ScheduledInput* /*script*/,
    const std::function<bool(const std::string&)>& /*refuses_key*/,
    const std::function<ExitCode(Host&)>& /*game*/, std::string& error) {
    error = "this build has no window; run it with --headless";
    return std::nullopt;
}

}  // namespace bkt
