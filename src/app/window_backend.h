#pragma once
#include <memory>
#include <string>

#include "app/command_line.h"
#include "machine/host.h"

namespace bkt {

// The window for a run without --headless, from whichever window backend this
// build has. Returns nullptr and an error text when there is none.
std::unique_ptr<Host> open_window(const Options& options, ScheduledInput* script,
                                  std::string& error);

}  // namespace bkt
