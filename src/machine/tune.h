#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

namespace bkt {

enum class Articulation : std::uint8_t { normal, legato, staccato };

// The tune player's state; it lives for the whole run and carries over from one
// tune string to the next.
struct TuneState {
    int octave = 4;
    int tempo = 120;  // quarter notes a minute
    int default_length = 4;
    Articulation articulation = Articulation::normal;
};

// One note of a tune, in units of 1/400 s.
struct TuneNote {
    int frequency_hz = 0;
    std::int64_t length_units = 0;  // 96000 / (tempo x length), whole division
    std::int64_t sounding_ns = 0;   // the part that sounds (articulation)
    std::int64_t length_ns = 0;     // the whole note
};

// Frequency of note `semitone` (0 = C .. 11 = B) in `octave`: the octave-6 table
// divided by 2^(6 - octave), halves rounded up. Semitones outside 0..11 step into
// the neighbouring octave.
int note_frequency_hz(int octave, int semitone);

// Reads a tune string (A-G with #, +, -, and a length; O n; L n; T n; MN, ML,
// MS; either case; blanks skipped), updates `state`, and returns its notes.
// Unknown characters are skipped; values out of range are ignored.
std::vector<TuneNote> parse_tune(std::string_view tune, TuneState& state);

// Length in 1/400 s units of a tone of `ticks` clock ticks: ticks x 22, rounded.
std::int64_t tone_units(double ticks);

}  // namespace bkt
