#pragma once
#include <string>
#include <string_view>

namespace bkt {

// `text` made safe to show on a terminal: every control byte (C0, DEL, and the
// C1 controls U+0080 to U+009F) and every byte that is not part of valid UTF-8
// is written as the trace's JSON strings write it (\n, \t, \u001b); valid UTF-8
// and everything printable stay as they are. For messages that echo text read
// from a file: an escape sequence there must not reach the terminal.
std::string printable_text(std::string_view text);

}  // namespace bkt
