#include "machine/line_input.h"
#include "machine/ascii.h"
#include "machine/real_text.h"

#include <cmath>
#include <limits>

namespace bkt {

namespace {

using ascii::is_digit;

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}
bool is_exponent_letter(char c) {
    return c == 'E' || c == 'e' || c == 'D' || c == 'd';
}

std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

// Each quote opens or closes a quoted stretch, to the end of the line if need be.
bool has_comma_outside_quotes(std::string_view text) {
    bool quoted = false;
    for (char c : text) {
        if (c == '"') quoted = !quoted;
        if (c == ',' && !quoted) return true;
    }
    return false;
}

std::size_t count_digits(std::string_view text, std::size_t from) {
    std::size_t end = from;
    while (end < text.size() && is_digit(text[end])) ++end;
    return end - from;
}

// The value of a number too large or too small for a double: the decimal
// magnitude of its first significant digit decides between infinity and zero.
double out_of_range_magnitude(std::string_view digits, std::size_t integer_digits,
                              long long exponent) {
    const std::size_t first = digits.find_first_not_of('0');
    if (first == std::string_view::npos) return 0.0;
    const long long magnitude =
        static_cast<long long>(integer_digits) - static_cast<long long>(first) - 1 + exponent;
    return magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
}

}  // namespace

ScannedNumber scan_number(std::string_view text) {
    std::size_t pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    const std::size_t integer_start = pos;
    const std::size_t integer_digits = count_digits(text, pos);
    pos += integer_digits;
    std::size_t fraction_digits = 0;
    const bool has_point = pos < text.size() && text[pos] == '.';
    if (has_point) fraction_digits = count_digits(text, pos + 1);
    if (integer_digits + fraction_digits == 0) return {};
    if (has_point) pos += 1 + fraction_digits;

    // The mantissa's digits without the point, for a locale-free conversion.
    std::string digits(text.substr(integer_start, integer_digits));
    if (has_point) digits += text.substr(integer_start + integer_digits + 1, fraction_digits);

    long long exponent = 0;
    if (pos < text.size() && is_exponent_letter(text[pos])) {
        std::size_t exponent_pos = pos + 1;
        bool exponent_negative = false;
        if (exponent_pos < text.size() &&
            (text[exponent_pos] == '+' || text[exponent_pos] == '-')) {
            exponent_negative = text[exponent_pos] == '-';
            ++exponent_pos;
        }
        const std::size_t exponent_digits = count_digits(text, exponent_pos);
        if (exponent_digits > 0) {
            constexpr long long exponent_cap = 1'000'000'000;  // far past any double
            for (std::size_t i = 0; i < exponent_digits; ++i) {
                exponent = exponent * 10 + (text[exponent_pos + i] - '0');
                if (exponent > exponent_cap) exponent = exponent_cap;
            }
            if (exponent_negative) exponent = -exponent;
            pos = exponent_pos + exponent_digits;
        }
    }

    // Rebuilt as "digits" "e" "exponent - fraction digits": one integer mantissa.
    const long long scaled_exponent = exponent - static_cast<long long>(fraction_digits);
    const std::string canonical = digits + "e" + std::to_string(scaled_exponent);
    const DecimalRead<double> converted = read_decimal_double(canonical);
    double value = converted.value;
    if (converted.status == DecimalReadStatus::out_of_range)
        value = out_of_range_magnitude(digits, integer_digits, exponent);
    return {pos, negative ? -value : value};
}

std::optional<std::string> parse_line_as_text(std::string_view line) {
    const std::string_view text = trim_blanks(line);
    if (!text.empty() && text.front() == '"') {
        const std::string_view inside = text.substr(1);
        const std::size_t close = inside.find('"');
        // An open quote runs to the end of the line.
        if (close == std::string_view::npos) return std::string(inside);
        if (trim_blanks(inside.substr(close + 1)).empty())
            return std::string(inside.substr(0, close));
        // More text follows the closing quote: the quotes do not enclose the
        // line, so they are part of the text.
    }
    if (has_comma_outside_quotes(text)) return std::nullopt;
    return std::string(text);
}

NumberLine parse_line_as_number(std::string_view line) {
    const std::string_view text = trim_blanks(line);
    if (text.empty()) return {NumberLineVerdict::accepted, 0};
    const ScannedNumber number = scan_number(text);
    if (number.length == 0 || number.length != text.size()) return {NumberLineVerdict::redo, 0};
    if (!std::isfinite(number.value)) return {NumberLineVerdict::overflow, 0};

    // Halves go to the even neighbour, independent of the floating-point mode.
    double whole = std::floor(number.value);
    const double fraction = number.value - whole;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0)) whole += 1.0;

    constexpr double lowest = std::numeric_limits<std::int16_t>::min();
    constexpr double highest = std::numeric_limits<std::int16_t>::max();
    if (whole < lowest || whole > highest) return {NumberLineVerdict::overflow, 0};
    return {NumberLineVerdict::accepted, static_cast<std::int16_t>(whole)};
}

}  // namespace bkt
