#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/file_store.h"
#include "machine/host.h"

namespace bkt {

// One timed item of an input script.
struct ScriptItem {
    enum class Kind { key, screenshot, text_dump, stop };
    Kind kind = Kind::key;
    std::int64_t time_ns = 0;
    std::string key;   // Kind::key: the key text as the key buffer holds it
    std::string path;  // screenshot / text_dump: the file to write
    StopReason stop_reason = StopReason::window_closed;  // Kind::stop
    int line = 0;                                        // where the script gives it
};

struct ScriptParseResult {
    std::vector<ScriptItem> items;  // in time order (keys of equal time in script order)
    std::string error;              // empty when the script is good; names token and line

    // What only a recording holds: the seed used and what reading the settings
    // file gave. `recording_item_line` is the line of the first such item, 0
    // when there is none.
    std::optional<std::uint64_t> seed;
    std::optional<FileRead> settings;
    int recording_item_line = 0;
};

// Tokens separated by blanks or newlines, '#' to end of line a comment:
//   "text"  enter esc space backspace tab up down left right  (names: any case)
//   wait D  at T   (D, T: 2s 1.5s 300ms 18t 5ns)   shot FILE.png   text FILE.txt
//   key "TEXT"  one key of several characters
//   stop window-closed|signal|time-limit|keys-ran-out   the run was stopped from outside
// In a string a backslash escapes '"', '\\', r (CR), n (LF), t (Tab) or xHH (a byte).
// A recording adds, once each:
//   seed N   settings "TEXT" | settings missing | settings error "TEXT"
// `line_label` starts the error messages ("script line 3: ...").
ScriptParseResult parse_input_script(std::string_view script,
                                     std::string_view line_label = "script line");

// A duration or time token: "2s", "1.5s", "300ms", "18t" (clock ticks), "5ns". -1 when bad.
std::int64_t parse_script_duration_ns(std::string_view token);

// `text` as a script string, quotes included, with the escapes that make any
// byte readable back.
std::string script_string(std::string_view text);

// How a script writes one key: its name ("enter", "up"), a one-character
// string ("\"a\"") or, for any other key text, key "TEXT".
std::string script_key(std::string_view key);

// The script word of a stop reason, and back.
std::string_view stop_reason_word(StopReason reason);
std::optional<StopReason> stop_reason_from_word(std::string_view word);

}  // namespace bkt
