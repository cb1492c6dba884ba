#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/key_places.h"
#include "platform/key_press.h"

namespace bkt {

// A key-down event of the page, as its keyboard listener reports it.
struct DomKeyEvent {
    std::string key;   // KeyboardEvent.key: the typed character, or a name ("Enter")
    std::string code;  // KeyboardEvent.code: the physical key ("NumpadEnter")
    bool alt = false;
    bool repeat = false;
};

// The page hands events over as one line of text: a flag for Alt ('a' or '-'),
// one for a repeat ('r' or '-'), the code, a tab, the key.
std::optional<DomKeyEvent> parse_dom_key_record(std::string_view record);

// A key that is one character types it (the browser has already applied the
// layout, Shift, Caps Lock and Num Lock); named keys go through the shared
// key-down rules. Anything else ("Shift", "Dead", "F5") gives nothing.
KeyboardInput dom_key_input(const DomKeyEvent& event);

// The same as presses for the game. With `key_places`, a key at one of the
// places (its `code`) gives its US key to the running game and what it typed
// to a typed answer (key_places.h).
struct DomKeyPresses {
    std::vector<PostedKey> keys;
    bool toggle_fullscreen = false;
};
DomKeyPresses dom_key_presses(const DomKeyEvent& event, bool key_places);

}  // namespace bkt
