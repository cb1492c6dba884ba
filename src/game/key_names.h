#pragma once
#include <string>
#include <string_view>

namespace bkt {

// How the trace names a key: "up", "down", "left", "right", "esc", "enter",
// otherwise the key's own character.
std::string key_trace_name(std::string_view key);

}  // namespace bkt
