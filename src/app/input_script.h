#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bkt {

// One timed item of an input script.
struct ScriptItem {
    enum class Kind { key, screenshot, text_dump };
    Kind kind = Kind::key;
    std::int64_t time_ns = 0;
    std::string key;   // Kind::key: the key text as the key buffer holds it
    std::string path;  // screenshot / text_dump: the file to write
};

struct ScriptParseResult {
    std::vector<ScriptItem> items;  // in time order (keys of equal time in script order)
    std::string error;              // empty when the script is good; names token and line
};

// Tokens separated by blanks or newlines, '#' to end of line a comment:
//   "text"  enter esc space backspace tab up down left right  (names: any case)
//   wait D  at T   (D, T: 2s 1.5s 300ms 18t)   shot FILE.png   text FILE.txt
ScriptParseResult parse_input_script(std::string_view script);

// A duration or time token: "2s", "1.5s", "300ms", "18t" (clock ticks). -1 when bad.
std::int64_t parse_script_duration_ns(std::string_view token);

}  // namespace bkt
