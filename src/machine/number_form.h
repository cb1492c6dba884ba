#pragma once
#include <string>

namespace bkt {

// The number form of the PC's PRINT: a blank (or "-"), the number rounded to 7
// significant digits with trailing zeros dropped (.5, 900, 145.8), or beyond
// 7 digits before or after the point 1.234568E+07; then one blank.
std::string format_number(float value);

// The same form without the sign blank and the trailing blank: how the settings
// file stores a number ("900", ".5", "-3").
std::string format_number_bare(float value);

}  // namespace bkt
