// The readers of outside text: input scripts, recordings, typed lines and the
// settings file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/input_script.h"
#include "app/recording_reader.h"
#include "app/recording_writer.h"
#include "flow/settings_file.h"
#include "machine/line_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    bkt::parse_input_script(text);
    bkt::read_recording(text);
    // Past the first line too.
    bkt::read_recording(std::string(bkt::recording_header_start) +
                        std::to_string(bkt::recording_format) + "\n" + std::string(text));
    bkt::parse_line_as_text(text);
    bkt::parse_line_as_number(text);
    bkt::pace_from_settings_text(text);
    return 0;
}
