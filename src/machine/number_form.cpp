// The PC's way of printing a single-precision number: at most 7 significant
// digits, no trailing zeros, no leading zero before the point, and the
// exponent form once the plain form would need more than 7 digits on either
// side of the point.
#include "machine/number_form.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace bkt {
namespace {

constexpr int significant_digits = 7;

// The magnitude as significant digits (no trailing zeros) and the decimal
// exponent of the first digit: 145.8 is {"1458", 2}.
struct Decimal {
    std::string digits;
    int exponent = 0;
};

Decimal to_decimal(float magnitude) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*e", significant_digits - 1, double(magnitude));
    // text is d.dddddde+XX
    Decimal d;
    d.digits += text[0];
    for (int i = 2; i < significant_digits + 1; ++i) d.digits += text[i];
    d.exponent = std::atoi(text + significant_digits + 2);
    while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
    return d;
}

std::string exponent_form(const Decimal& d) {
    std::string text(1, d.digits[0]);
    if (d.digits.size() > 1) text += "." + d.digits.substr(1);
    char exponent[16];
    std::snprintf(exponent, sizeof exponent, "E%c%02d", d.exponent < 0 ? '-' : '+',
                  std::abs(d.exponent));
    return text + exponent;
}

std::string plain_form(const Decimal& d) {
    const int whole_digits = d.exponent + 1;
    if (whole_digits <= 0) return "." + std::string(std::size_t(-whole_digits), '0') + d.digits;
    if (int(d.digits.size()) <= whole_digits)
        return d.digits + std::string(std::size_t(whole_digits) - d.digits.size(), '0');
    return d.digits.substr(0, std::size_t(whole_digits)) + "." +
           d.digits.substr(std::size_t(whole_digits));
}

std::string magnitude_text(float magnitude) {
    if (std::isnan(magnitude)) magnitude = 0;
    if (std::isinf(magnitude)) magnitude = std::numeric_limits<float>::max();
    if (magnitude == 0) return "0";
    const Decimal d = to_decimal(magnitude);
    const int whole_digits = d.exponent + 1;
    const int fraction_digits = int(d.digits.size()) - whole_digits;
    if (whole_digits > significant_digits || fraction_digits > significant_digits)
        return exponent_form(d);
    return plain_form(d);
}

}  // namespace

std::string format_number(float value) {
    const bool negative = std::signbit(value) && value != 0 && !std::isnan(value);
    return (negative ? "-" : " ") + magnitude_text(std::fabs(value)) + " ";
}

std::string format_number_bare(float value) {
    const bool negative = std::signbit(value) && value != 0 && !std::isnan(value);
    return (negative ? "-" : "") + magnitude_text(std::fabs(value));
}

}  // namespace bkt
