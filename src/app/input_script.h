#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/file_store.h"
#include "machine/host.h"

namespace bkt {

// Key texts packed back to back: an ordinary key is its one character (not 0);
// any other key text (a cursor key, the character 0, a key "TEXT") is 0, its
// length in four bytes and its characters.
class PackedKeys {
  public:
    void append(std::string_view key);
    std::size_t size() const { return bytes_.size(); }
    // The key that starts at byte `pos`; moves `pos` past it.
    std::string next(std::size_t& pos) const;

  private:
    std::string bytes_;
};

// One timed item of an input script: the keys typed at one time on one line,
// or a capture, or a stop.
struct ScriptItem {
    enum class Kind : std::uint8_t { keys, screenshot, text_dump, stop };
    std::int64_t time_ns = 0;
    // keys: the item's keys are bytes [first, last) of InputScript::keys.
    // screenshot, text_dump: `first` is the index of the file in InputScript::paths.
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    int line = 0;                                        // where the script gives it
    StopReason stop_reason = StopReason::window_closed;  // Kind::stop
    Kind kind = Kind::keys;
};

// The items of a script in time order (keys of equal time in script order) and
// the texts they refer to, each file name kept once.
struct InputScript {
    std::vector<ScriptItem> items;
    PackedKeys keys;
    std::vector<std::string> paths;

    // The keys of a key item, in order.
    std::vector<std::string> keys_of(const ScriptItem& item) const;
};

struct ScriptParseResult {
    InputScript script;
    std::string error;  // empty when the script is good; names token and line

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
// `line_label` starts the error messages ("script line 3: ..."). Times beyond
// the clock's 64-bit nanoseconds and scripts larger than max_script_bytes
// (app/run_limits.h) are errors.
ScriptParseResult parse_input_script(std::string_view script,
                                     std::string_view line_label = "script line");

// A duration or time token: "2s", "1.5s", "300ms", "18t" (clock ticks), "5ns".
struct ScriptDuration {
    enum class Status { good, bad, too_large };
    Status status = Status::bad;
    std::int64_t ns = 0;  // when good
};
ScriptDuration read_script_duration(std::string_view token);

// The same as nanoseconds: -1 when bad or too large for the clock.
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
