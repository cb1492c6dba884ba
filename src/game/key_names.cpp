/*
 * Finds a key's text in a small table by value and gives its trace word, or the text itself.
 */
#include "game/key_names.h"

#include <array>
#include <utility>

#include "machine/key_buffer.h"

namespace bkt {

std::string key_trace_name(std::string_view key) {
    const std::array<std::pair<const std::string*, const char*>, 6> names = {{
        {&keys::up, "up"},
        {&keys::down, "down"},
        {&keys::left, "left"},
        {&keys::right, "right"},
        {&keys::esc, "esc"},
        {&keys::enter, "enter"},
    }};
    for (const auto& [text, name] : names)
        if (key == *text) return name;
    // The copy owns its characters, so it outlives the caller's view.
    return std::string(key);
}

}  // namespace bkt
