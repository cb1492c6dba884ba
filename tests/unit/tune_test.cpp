/*
 * Checks how a tune string becomes notes with a frequency, a length and a sounding part.
 * Frequencies are tested first, by octave and semitone. Whole tunes then go through parse_tune,
 * which returns the notes and updates the TuneState it is given, so settings last from one call to
 * the next. The final test covers the separate conversion of ticks to units.
 */
#include "machine/tune.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bkt {
namespace {

// One unit is 2.5 ms, so 400 make a second. A whole note has four beats, which gives 4 x 60 x 400
// = 96000, and a note of length L at tempo T lasts 96000 / (T x L) units.
constexpr std::int64_t ns_per_unit = 2'500'000;

struct FrequencyCase {
    int octave;
    int semitone;
    int hz;
};

TEST(NoteFrequency, DividesTheTopOctaveRoundingHalvesUp) {
    // Octave 6 holds the base values, and each octave below it halves them, so the divisor is 2 to
    // the power of (6 - octave). Octave 4, semitone 11 is 7902 / 4 = 1975.5, which must give 1976
    // where plain integer division would give 1975.
    const FrequencyCase cases[] = {
        {6, 0, 4186}, {6, 11, 7902}, {6, 9, 7040}, {2, 9, 440},  // 7040 / 16
        {0, 5, 87},                                              // 5588 / 64 = 87.31
        {0, 9, 110},  {0, 2, 73},    {0, 4, 82},   {0, 11, 123},
        {4, 9, 1760}, {4, 11, 1976},  // 1975.5 rounds up
        {5, 1, 2218},                 // 2217.5 rounds up
        {5, 2, 2350},                 // 2349.5 rounds up
        {5, 4, 2637},                 // exact
        {3, 0, 523},                  // 523.25
        {1, 8, 208},                  // 6645 / 32 = 207.66
    };
    for (const FrequencyCase& c : cases)
        EXPECT_EQ(note_frequency_hz(c.octave, c.semitone), c.hz)
            << "octave " << c.octave << " semitone " << c.semitone;
}

TEST(NoteFrequency, SemitonesOutsideTheOctaveStepIntoItsNeighbours) {
    // At the outer ends only the semitone wraps and the octave stays: octave 0, semitone -1
    // becomes semitone 11 of octave 0, 7902 / 64 = 123.5, which sounds higher than the C above
    // which it was written as a flat.
    const FrequencyCase cases[] = {
        {3, -1, 494},   // B of octave 2: 7902 / 16 = 493.9
        {3, 12, 1047},  // C of octave 4: 4186 / 4 = 1046.5
        {3, -12, 262},  // C of octave 2: 261.6
        {0, -1, 123},   // no octave below 0: B of octave 0
        {6, 12, 4186},  // no octave above 6: C of octave 6
        {6, 13, 4435},
    };
    for (const FrequencyCase& c : cases)
        EXPECT_EQ(note_frequency_hz(c.octave, c.semitone), c.hz)
            << "octave " << c.octave << " semitone " << c.semitone;
}

// This helper and the next pull one field out of each note, so a single comparison with a plain
// list checks both the values and the number of notes.
std::vector<int> frequencies(const std::vector<TuneNote>& notes) {
    std::vector<int> hz;
    for (const TuneNote& note : notes) hz.push_back(note.frequency_hz);
    return hz;
}

std::vector<std::int64_t> lengths(const std::vector<TuneNote>& notes) {
    std::vector<std::int64_t> units;
    for (const TuneNote& note : notes) units.push_back(note.length_units);
    return units;
}

// `after` is the state expected once the tune has been read, in the order octave, tempo, default
// length, articulation.
struct TuneCase {
    std::string tune;
    std::vector<int> hz;
    std::vector<std::int64_t> units;
    TuneState after;
};

TEST(ParseTune, NotesAndStateFromAFreshStart) {
    using A = Articulation;
    // Lengths are cut to whole units, not rounded: 96000 / (255 x 6) = 62.7 gives 62, and 96000 /
    // (120 x 64) = 12.5 gives 12. A fresh state has octave 4, tempo 120, default length 4 and
    // normal articulation. Letters count in either case, and blanks may stand between a command
    // and its number.
    const TuneCase cases[] = {
        // Octave 0 of the table: F 87, A 110, D 73, E 82; 96000 / (255 x 6) = 62.
        {"mn O0 l6 T255 FFA dde",
         {87, 87, 110, 73, 73, 82},
         {62, 62, 62, 62, 62, 62},
         {0, 255, 6, A::normal}},
        // No octave named: the initial octave 4.
        {"MN t250 L4 abba", {1760, 1976, 1976, 1760}, {96, 96, 96, 96}, {4, 250, 4, A::normal}},
        {"mno3t200", {}, {}, {3, 200, 4, A::normal}},
        {"mno3t200 cab", {523, 880, 988}, {120, 120, 120}, {3, 200, 4, A::normal}},
        {"o2a", {440}, {200}, {2, 120, 4, A::normal}},
        {" O 2  A ", {440}, {200}, {2, 120, 4, A::normal}},
        // A note's own length does not change the default.
        {"O2 A8 A A1 A64", {440, 440, 440, 440}, {100, 200, 800, 12}, {2, 120, 4, A::normal}},
        // Out-of-range values are ignored and leave the state as it was.
        {"L64 L65 A", {1760}, {12}, {4, 120, 64, A::normal}},
        {"L0 O7 T31 T256 A", {1760}, {200}, {4, 120, 4, A::normal}},
        {"T32 L1 A", {1760}, {3000}, {4, 32, 1, A::normal}},
        {"O6 T255 A", {7040}, {94}, {6, 255, 4, A::normal}},
        {"O0 A", {110}, {200}, {0, 120, 4, A::normal}},
        {"A65", {1760}, {200}, {4, 120, 4, A::normal}},  // own length out of range: default
        {"A0", {1760}, {200}, {4, 120, 4, A::normal}},
        // Sharps and flats, across the octave's ends.
        {"O2 A# A+ B- C- B# C#",
         {466, 466, 466, 247, 523, 277},
         {200, 200, 200, 200, 200, 200},
         {2, 120, 4, A::normal}},
        {"O0 C-", {123}, {200}, {0, 120, 4, A::normal}},
        {"O6 B#", {4186}, {200}, {6, 120, 4, A::normal}},
        {"O2 A#8", {466}, {100}, {2, 120, 4, A::normal}},
        // Unknown characters and commands without a value are skipped.
        {"X O A ? Z", {1760}, {200}, {4, 120, 4, A::normal}},
        {"MX A", {1760}, {200}, {4, 120, 4, A::normal}},
        {"ML", {}, {}, {4, 120, 4, A::legato}},
        {"ms", {}, {}, {4, 120, 4, A::staccato}},
        {"MNL8A", {1760}, {100}, {4, 120, 8, A::normal}},  // "L" after "MN" is a length
    };
    for (const TuneCase& c : cases) {
        // A new state for each case keeps the settings of one tune out of the next.
        TuneState state;
        const std::vector<TuneNote> notes = parse_tune(c.tune, state);
        EXPECT_EQ(frequencies(notes), c.hz) << c.tune;
        EXPECT_EQ(lengths(notes), c.units) << c.tune;
        EXPECT_EQ(state.octave, c.after.octave) << c.tune;
        EXPECT_EQ(state.tempo, c.after.tempo) << c.tune;
        EXPECT_EQ(state.default_length, c.after.default_length) << c.tune;
        EXPECT_EQ(state.articulation, c.after.articulation) << c.tune;
    }
}

TEST(ParseTune, TheStateCarriesOverToTheNextTune) {
    TuneState state;
    // The notes are dropped here; only the state matters. The second tune names a tempo and a
    // length but no octave, so its A is 110 Hz and not the 1760 Hz of a fresh start.
    parse_tune("mn O0 l6 T255 FFA dde", state);
    const std::vector<TuneNote> notes = parse_tune("MN t250 L4 abba", state);
    EXPECT_EQ(frequencies(notes), (std::vector<int>{110, 123, 123, 110}));  // octave 0
    EXPECT_EQ(lengths(notes), (std::vector<std::int64_t>{96, 96, 96, 96}));

    // A tune without notes still changes the state: the legato set here applies to the "c" of the
    // next call.
    parse_tune("ML", state);
    const std::vector<TuneNote> legato = parse_tune("c", state);
    ASSERT_EQ(legato.size(), 1u);
    EXPECT_EQ(legato[0].frequency_hz, 65);  // 4186 / 64 = 65.4
    EXPECT_EQ(legato[0].sounding_ns, legato[0].length_ns);
}

struct ArticulationCase {
    std::string tune;
    std::int64_t sounding_ns;
};

TEST(ParseTune, ArticulationSetsTheSoundingPart) {
    // 96000 / (120 x 4) = 200 units = 500 ms.
    const ArticulationCase cases[] = {
        {"A", 437'500'000},                                  // normal: seven eighths
        {"MN A", 437'500'000},       {"MS A", 375'000'000},  // staccato: three quarters
        {"ML A", 500'000'000},                               // legato: all of it
        {"ms ml mn a", 437'500'000},
    };
    for (const ArticulationCase& c : cases) {
        TuneState state;
        const std::vector<TuneNote> notes = parse_tune(c.tune, state);
        ASSERT_EQ(notes.size(), 1u) << c.tune;
        EXPECT_EQ(notes[0].length_units, 200) << c.tune;
        EXPECT_EQ(notes[0].length_ns, 200 * ns_per_unit) << c.tune;
        EXPECT_EQ(notes[0].sounding_ns, c.sounding_ns) << c.tune;
    }
}

TEST(ParseTune, SoundingPartIsComputedInNanoseconds) {
    // 62 units = 155,000,000 ns; seven eighths is 135,625,000, three quarters 116,250,000.
    TuneState state;
    // Rounding in units would lose time: seven eighths of 62 units is 54.25, and cutting that to
    // 54 would give 135,000,000 ns. "MS" stands between the notes and so changes only the second.
    const std::vector<TuneNote> normal = parse_tune("T255 L6 A MS A", state);
    ASSERT_EQ(normal.size(), 2u);
    EXPECT_EQ(normal[0].length_ns, 155'000'000);
    EXPECT_EQ(normal[0].sounding_ns, 135'625'000);
    EXPECT_EQ(normal[1].sounding_ns, 116'250'000);
}

TEST(ToneUnits, TicksTimesTwentyTwoRounded) {
    // The product is rounded to the nearest unit: 2.75 x 22 = 60.5 gives 61, 0.02 x 22 = 0.44
    // gives 0, and 0.03 x 22 = 0.66 gives 1. A negative duration gives 0, not -22.
    const struct {
        double ticks;
        std::int64_t units;
    } cases[] = {{0.5, 11},  {1.0, 22}, {0.1, 2},  {0.0, 0}, {18.2, 400},
                 {2.75, 61}, {0.02, 0}, {0.03, 1}, {-1.0, 0}};
    for (const auto& c : cases) EXPECT_EQ(tone_units(c.ticks), c.units) << c.ticks;
}

}  // namespace
}  // namespace bkt
