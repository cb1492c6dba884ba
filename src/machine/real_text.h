#pragma once
#include <string>
#include <string_view>

namespace bkt {

// Decimal text for floating-point numbers, the same in every build: the C
// library's exact printf and correctly rounded strtod do the arithmetic, so
// no build depends on its C++ library having floating-point <charconv>.

// The shortest text that reads back as the same number, written as
// std::to_chars(first, last, value) writes it: the shorter of the fixed
// ("0.25", "100", exact digits for integers) and the scientific ("1e+05",
// "1.5e-07") forms, fixed on a tie; "-0" for negative zero. Finite values only.
std::string shortest_real_text(float value);
std::string shortest_real_text(double value);

enum class DecimalReadStatus { ok, out_of_range, invalid };

template <typename Real>
struct DecimalRead {
    Real value = 0;  // 0 unless the status is ok
    DecimalReadStatus status = DecimalReadStatus::invalid;
};

// The nearest number to the whole text "[-]digits[.digits][(e|E)[+|-]digits]"
// (at least one mantissa digit, either side of the point), ties to even.
// Results that round to infinity, or to zero from a nonzero mantissa, are out
// of range. Any other text is invalid.
DecimalRead<float> read_decimal_float(std::string_view text);
DecimalRead<double> read_decimal_double(std::string_view text);

}  // namespace bkt
