// Every float prints in the number form: a sign place, at most 7 significant
// digits, a trailing blank; and the printed text reads back as a number within
// the rounding of those 7 digits.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "flow/settings_file.h"
#include "machine/number_form.h"

namespace {
void require(bool condition) {
    if (!condition) std::abort();
}

bool is_number_character(char c) {
    return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'E';
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < sizeof(float)) return 0;
    float value = 0;
    std::memcpy(&value, data, sizeof value);

    const std::string bare = bkt::format_number_bare(value);
    const std::string printed = bkt::format_number(value);
    require(!bare.empty() && bare.size() <= 14);
    for (char c : bare) require(is_number_character(c));
    require(printed == (bare[0] == '-' ? bare : " " + bare) + " ");

    std::size_t digits = 0;
    for (char c : bare.substr(0, bare.find('E'))) digits += (c >= '0' && c <= '9') ? 1 : 0;
    require(digits >= 1 && digits <= 7);

    if (!std::isfinite(value)) return 0;
    const float read_back = bkt::pace_from_settings_text(bare);
    // Seven significant digits are within half a unit of the seventh digit
    // (5e-7 of the value at most), and reading adds at most half a float step.
    const double magnitude = std::fabs(double(value));
    const double tolerance =
        (5e-7 + 6e-8) * magnitude + double(std::numeric_limits<float>::denorm_min());
    require(std::fabs(double(read_back) - double(value)) <= tolerance);
    return 0;
}
