#pragma once
#include <optional>
#include <string_view>

namespace bkt {

// A number of the command line: digits, optionally a point and more digits,
// optionally an exponent ("30", "9.5", "2.5e3", "1E-2"). Nothing else: no sign,
// no blanks, no hexadecimal, no "inf". Nothing when `text` has another form or
// is too large for a double.
std::optional<double> read_decimal_number(std::string_view text);

}  // namespace bkt
