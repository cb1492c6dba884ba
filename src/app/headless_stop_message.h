#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "machine/host.h"

namespace bkt {

// What a headless run was told, for saying why it stopped.
struct HeadlessStopContext {
    bool replay = false;                     // the keys came from a recording
    bool script_given = false;               // --script or --keys
    bool max_time_given = false;             // --max-time set the time limit
    std::int64_t limit_after_script_ns = 0;  // the limit without --max-time
};

// The line (without the program's name) that says why a headless run stopped
// and at what virtual time, e.g. "headless run stopped at 0.614 s: the game
// waits for a key and the script has no more". Nothing for a stop whose cause
// the player already knows (a signal).
std::optional<std::string> headless_stop_message(StopReason reason, std::int64_t time_ns,
                                                 const HeadlessStopContext& context);

// "0.614 s", "62 s": a virtual time to the nearest millisecond.
std::string seconds_text(std::int64_t time_ns);

}  // namespace bkt
