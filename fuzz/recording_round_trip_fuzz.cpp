// The recording reader, round trip: a recording that reads is written back
// (its header, then its items in the script language), read again, and must
// give the same items, seed and settings; writing that back gives the same text.
// Inputs are taken as they are and also after a header, to reach past line 1.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/recording_reader.h"
#include "app/recording_writer.h"
#include "app/script_text.h"
#include "round_trip_support.h"

namespace {

const std::string header =
    std::string(bkt::recording_header_start) + std::to_string(bkt::recording_format) + "\n";

void check_round_trip(std::string_view text) {
    const bkt::RecordingRead first = bkt::read_recording(text);
    if (!first.script.error.empty()) return;
    const std::string written = header + bkt::script_text(first.script);
    const bkt::RecordingRead second = bkt::read_recording(written);
    bkt::fuzz::require(second.script.error.empty() && !second.cut);
    bkt::fuzz::require_same_items(first.script, second.script);
    bkt::fuzz::require(header + bkt::script_text(second.script) == written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    check_round_trip(text);
    check_round_trip(header + std::string(text));
    return 0;
}
