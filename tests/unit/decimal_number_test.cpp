// The command line's numbers: the plain decimal forms only.
#include "app/decimal_number.h"

#include <gtest/gtest.h>

#include <string>

namespace bkt {
namespace {

// Leading zeros are allowed and stay decimal, so "007" is 7. The exponent letter may be of either
// case, with or without a sign.
TEST(DecimalNumber, TakesDigitsAPointAndAnExponent) {
    const std::pair<const char*, double> taken[] = {
        {"0", 0},
        {"30", 30},
        {"007", 7},
        {"9.5", 9.5},
        {"2.5e3", 2500},
        {"1E-2", 0.01},
        {"4611686018", 4611686018.0},
        {"1e+1", 10},
    };
    for (const auto& [text, value] : taken) {
        const std::optional<double> read = read_decimal_number(text);
        ASSERT_TRUE(read) << text;
        EXPECT_DOUBLE_EQ(*read, value) << text;
    }
}

// A point needs digits on both sides, and signs, blanks and hexadecimal are refused. "1e400" is
// well formed but too large for a double; the last entry is a digit outside ASCII.
TEST(DecimalNumber, RefusesEveryOtherForm) {
    for (const char* text :
         {"",         " 5", "5 ", "\t5", "+5",  "-5", "0x10",  "0X1p3", "inf",   "nan",
          "infinity", "5.", ".5", "1e",  "1e+", "e5", "1.2.3", "1,5",   "1e400", "٣"})
        EXPECT_FALSE(read_decimal_number(text)) << "'" << text << "'";
}

}  // namespace
}  // namespace bkt
