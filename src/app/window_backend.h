#pragma once
#include <functional>
#include <optional>
#include <string>

#include "app/command_line.h"
#include "game/exit_code.h"
#include "machine/host.h"
#include "platform/scheduled_input.h"

namespace bkt {

// Plays `game` in the window of whichever window backend this build has, with
// the window's Host. Returns game's result; nothing and an error text when no
// window can be opened (no display, or a build without a window). The player's
// keys for which `refuses_key` (may be empty) says true are not taken.
std::optional<ExitCode> play_in_window(const Options& options, ScheduledInput* script,
                                       const std::function<bool(const std::string&)>& refuses_key,
                                       const std::function<ExitCode(Host&)>& game,
                                       std::string& error);

}  // namespace bkt
