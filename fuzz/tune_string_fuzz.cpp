// Any tune string reads in one pass: the player's state stays within its ranges
// and every note has a real pitch and a length no longer than a whole note at
// the slowest tempo.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "machine/tune.h"

namespace {
void require(bool condition) {
    if (!condition) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    bkt::TuneState state;
    // Twice, so the second reading starts from whatever state the first left.
    for (int pass = 0; pass < 2; ++pass) {
        const std::vector<bkt::TuneNote> notes = bkt::parse_tune(text, state);
        require(notes.size() <= text.size());
        require(state.octave >= 0 && state.octave <= 6);
        require(state.tempo >= 32 && state.tempo <= 255);
        require(state.default_length >= 1 && state.default_length <= 64);
        for (const bkt::TuneNote& note : notes) {
            require(note.frequency_hz > 0 && note.frequency_hz < 20000);
            require(note.length_units >= 0 && note.length_units <= 96000 / 32);
            require(note.sounding_ns >= 0 && note.sounding_ns <= note.length_ns);
        }
    }
    return 0;
}
