#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace bkt {

// A typed line read as text: outer blanks and enclosing quotes dropped (quotes
// that do not enclose the whole line stay). Nothing when it must be refused (a
// comma outside quotes).
std::optional<std::string> parse_line_as_text(std::string_view line);

enum class NumberLineVerdict { accepted, redo, overflow };
struct NumberLine {
    NumberLineVerdict verdict = NumberLineVerdict::redo;
    std::int16_t value = 0;
};
// A typed line read as a whole number: -32768..32767, fractions rounded halves to
// even, an empty line is 0; other text is refused ("Redo from start"); a number
// out of range is refused after "Overflow".
NumberLine parse_line_as_number(std::string_view line);

// The number syntax both readers share: optional sign, digits, one point, an
// exponent (E or D, optional sign, digits). Returns how many characters of
// `text` form the number (0 when it does not begin like one) and its value.
struct ScannedNumber {
    std::size_t length = 0;
    double value = 0.0;
};
ScannedNumber scan_number(std::string_view text);

}  // namespace bkt
