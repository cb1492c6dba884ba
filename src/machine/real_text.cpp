#include "machine/real_text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>

#include "machine/ascii.h"

namespace bkt {

namespace {

using ascii::is_digit;

// d.ddd x 10^exponent: the significant digits and the power of ten of the first.
struct Decimal {
    std::string digits;
    int exponent = 0;
};

// The digits as one integer times a power of ten: no point, so no locale.
std::string integer_times_power_text(const std::string& digits, long long power) {
    return digits + "e" + std::to_string(power);
}

template <typename Real>
Real read_correctly_rounded(const std::string& text);

template <>
float read_correctly_rounded<float>(const std::string& text) {
    return std::strtof(text.c_str(), nullptr);
}

template <>
double read_correctly_rounded<double>(const std::string& text) {
    return std::strtod(text.c_str(), nullptr);
}

template <typename Real>
Real read_back(const Decimal& decimal) {
    const long long power = decimal.exponent - static_cast<long long>(decimal.digits.size()) + 1;
    return read_correctly_rounded<Real>(integer_times_power_text(decimal.digits, power));
}

// The value rounded to a number of significant digits, to nearest with ties
// to even: printf works with the exact binary value.
Decimal printed_decimal(double value, int significant_digits) {
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), "%.*e", significant_digits - 1, value);
    Decimal decimal;
    const char* c = text.data();
    for (; *c != 'e' && *c != '\0'; ++c)
        if (is_digit(*c)) decimal.digits += *c;  // skips the point, whatever the locale's
    if (*c == 'e') decimal.exponent = std::atoi(c + 1);
    return decimal;
}

// The next decimal up with as many significant digits.
Decimal next_up(Decimal decimal) {
    for (std::size_t i = decimal.digits.size(); i-- > 0;) {
        if (decimal.digits[i] != '9') {
            ++decimal.digits[i];
            return decimal;
        }
        decimal.digits[i] = '0';
    }
    decimal.digits.insert(decimal.digits.begin(), '1');
    decimal.digits.pop_back();
    ++decimal.exponent;
    return decimal;
}

// The value rounded to fewer digits than a longer printed form of it has. The
// longer form decides the rounding, except when what is cut off reads exactly
// "5000...": the value may then lie either side of the halfway point, and
// printf rounds it afresh.
Decimal rounded_decimal(double value, const Decimal& longer, int significant_digits) {
    const std::size_t kept = static_cast<std::size_t>(significant_digits);
    Decimal decimal{longer.digits.substr(0, kept), longer.exponent};
    const char first_cut = longer.digits[kept];
    if (first_cut < '5') return decimal;
    if (first_cut > '5' || longer.digits.find_first_not_of('0', kept + 1) != std::string::npos)
        return next_up(std::move(decimal));
    return printed_decimal(value, significant_digits);
}

// The decimal nearest to the value, with this many significant digits, that
// reads back as the value; nothing if none does.
template <typename Real>
std::optional<Decimal> round_trip_decimal(Real value, const Decimal& longer,
                                          int significant_digits) {
    const Decimal nearest = rounded_decimal(double(value), longer, significant_digits);
    const Real back = read_back<Real>(nearest);
    if (back == value) return nearest;
    // At a power of two the number below is nearer than the one above, so
    // fewer decimals below read back: the nearest decimal can miss below the
    // value while the next one up still reads back. Above the value the
    // nearest is always the best chance.
    if (back < value) {
        Decimal up = next_up(nearest);
        if (read_back<Real>(up) == value) return up;
    }
    return std::nullopt;
}

// The fewest significant digits that read back as the (positive, finite) value.
template <typename Real>
Decimal shortest_decimal(Real value) {
    // Below 2^(mantissa bits) whole numbers are at most 1 apart, so no other
    // decimal reads back as one: its own digits are the shortest. The trace's
    // numbers are mostly such.
    constexpr Real exact_whole_limit = Real(std::uint64_t(1) << std::numeric_limits<Real>::digits);
    if (value < exact_whole_limit && value == std::floor(value)) {
        Decimal whole{std::to_string(static_cast<std::uint64_t>(value)), 0};
        whole.exponent = static_cast<int>(whole.digits.size()) - 1;
        while (whole.digits.size() > 1 && whole.digits.back() == '0') whole.digits.pop_back();
        return whole;
    }
    constexpr int enough_digits = std::numeric_limits<Real>::max_digits10;
    // A decimal that reads back still does with a zero appended, so the digit
    // counts that work are all those from the shortest on: search them.
    // One printf gives the digits that every shorter rounding starts from.
    const Decimal longer = printed_decimal(double(value), enough_digits + 8);
    std::optional<Decimal> best = round_trip_decimal(value, longer, enough_digits);
    int low = 1;
    int high = enough_digits;
    while (low < high) {
        const int middle = (low + high) / 2;
        if (auto decimal = round_trip_decimal(value, longer, middle)) {
            high = middle;
            best = std::move(decimal);
        } else {
            low = middle + 1;
        }
    }
    Decimal shortest = std::move(*best);
    while (shortest.digits.size() > 1 && shortest.digits.back() == '0') shortest.digits.pop_back();
    return shortest;
}

std::string scientific_form(const Decimal& decimal) {
    std::string text(1, decimal.digits[0]);
    if (decimal.digits.size() > 1) text += "." + decimal.digits.substr(1);
    text += decimal.exponent < 0 ? "e-" : "e+";
    const int power = std::abs(decimal.exponent);
    if (power < 10) text += '0';
    return text + std::to_string(power);
}

template <typename Real>
std::string shortest_text(Real value) {
    if (value == 0) return std::signbit(value) ? "-0" : "0";
    const std::string sign = std::signbit(value) ? "-" : "";
    const Real magnitude = std::fabs(value);
    const Decimal decimal = shortest_decimal(magnitude);
    const std::string scientific = scientific_form(decimal);
    const int digit_count = static_cast<int>(decimal.digits.size());
    if (decimal.exponent >= digit_count - 1) {
        // A whole number: the fixed form has its exact digits, as %.0f writes them.
        if (static_cast<std::size_t>(decimal.exponent) + 1 > scientific.size())
            return sign + scientific;
        std::array<char, 64> whole{};
        std::snprintf(whole.data(), whole.size(), "%.0f", double(magnitude));
        return sign + whole.data();
    }
    std::string fixed;
    if (decimal.exponent >= 0) {
        const std::size_t integer_digits = static_cast<std::size_t>(decimal.exponent) + 1;
        fixed =
            decimal.digits.substr(0, integer_digits) + "." + decimal.digits.substr(integer_digits);
    } else {
        fixed = "0." + std::string(static_cast<std::size_t>(-decimal.exponent - 1), '0') +
                decimal.digits;
    }
    return sign + (fixed.size() <= scientific.size() ? fixed : scientific);
}

template <typename Real>
DecimalRead<Real> read_decimal(std::string_view text) {
    std::size_t pos = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) ++pos;
    std::string digits;
    long long fraction_digits = 0;
    while (pos < text.size() && is_digit(text[pos])) digits += text[pos++];
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        while (pos < text.size() && is_digit(text[pos])) {
            digits += text[pos++];
            ++fraction_digits;
        }
    }
    if (digits.empty()) return {};

    long long exponent = 0;
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        ++pos;
        bool exponent_negative = false;
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
            exponent_negative = text[pos] == '-';
            ++pos;
        }
        if (pos == text.size()) return {};
        constexpr long long exponent_cap = 1'000'000'000;  // far past any double
        while (pos < text.size() && is_digit(text[pos])) {
            exponent = std::min(exponent * 10 + (text[pos++] - '0'), exponent_cap);
        }
        if (exponent_negative) exponent = -exponent;
    }
    if (pos != text.size()) return {};

    const std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) return {negative ? -Real(0) : Real(0), DecimalReadStatus::ok};
    const Real magnitude = read_correctly_rounded<Real>(
        integer_times_power_text(digits.substr(first), exponent - fraction_digits));
    if (std::isinf(magnitude) || magnitude == 0) return {0, DecimalReadStatus::out_of_range};
    return {negative ? -magnitude : magnitude, DecimalReadStatus::ok};
}

}  // namespace

std::string shortest_real_text(float value) {
    return shortest_text(value);
}

std::string shortest_real_text(double value) {
    return shortest_text(value);
}

DecimalRead<float> read_decimal_float(std::string_view text) {
    return read_decimal<float>(text);
}

DecimalRead<double> read_decimal_double(std::string_view text) {
    return read_decimal<double>(text);
}

}  // namespace bkt
