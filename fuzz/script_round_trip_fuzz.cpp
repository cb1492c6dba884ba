// The script parser, round trip: a script that parses is written back in the
// script language, parsed again, and must give the same items, keys, files,
// seed and settings; writing that back gives the same text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/input_script.h"
#include "app/script_text.h"
#include "round_trip_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const bkt::ScriptParseResult first = bkt::parse_input_script(text);
    if (!first.error.empty()) return 0;
    const std::string written = bkt::script_text(first);
    const bkt::ScriptParseResult second = bkt::parse_input_script(written);
    bkt::fuzz::require(second.error.empty());
    bkt::fuzz::require_same_items(first, second);
    bkt::fuzz::require(bkt::script_text(second) == written);
    return 0;
}
