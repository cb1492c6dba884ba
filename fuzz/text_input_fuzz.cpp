// The readers of outside text: input scripts, typed lines and the settings file.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/input_script.h"
#include "flow/settings_file.h"
#include "machine/line_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    bkt::parse_input_script(text);
    bkt::parse_line_as_text(text);
    bkt::parse_line_as_number(text);
    bkt::pace_from_settings_text(text);
    return 0;
}
