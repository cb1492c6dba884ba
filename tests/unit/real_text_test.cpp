// The build-independent real number texts checked against the native C++
// library's <charconv>, which the browser build lacks: same text for every
// number written, same number and same range verdict for every text read.
#include "machine/real_text.h"

#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace bkt {
namespace {

// to_chars without a format gives the shortest text that reads back as the same value, in fixed or
// scientific form, whichever is shorter, and fixed on a tie.
template <typename Real>
std::string library_shortest(Real value) {
    std::array<char, 400> text{};
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
    EXPECT_EQ(result.ec, std::errc());
    return std::string(text.data(), result.ptr);
}

// from_chars is content with a valid prefix, so the end pointer is checked too: "1.5.5" stops
// after "1.5" and counts as invalid here. An out-of-range text must likewise be used up to its end
// to get that verdict. Both failures carry the value 0.
template <typename Real>
DecimalRead<Real> library_read(const std::string& text) {
    Real value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    const bool whole = result.ptr == text.data() + text.size();
    if (whole && result.ec == std::errc()) return {value, DecimalReadStatus::ok};
    if (whole && result.ec == std::errc::result_out_of_range)
        return {0, DecimalReadStatus::out_of_range};
    return {0, DecimalReadStatus::invalid};
}

// Copying the bytes keeps the exact pattern, NaNs and subnormals included, without the undefined
// behaviour of a pointer cast.
float float_from_bits(std::uint32_t bits) {
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

double double_from_bits(std::uint64_t bits) {
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Bits are compared instead of values because 0.0 == -0.0 holds although their texts differ.
template <typename Real>
std::uint64_t bits_of(Real value) {
    if constexpr (sizeof(Real) == 4) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        return bits;
    } else {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        return bits;
    }
}

// Counts mismatches and shows the first few, so a fault in a loop of many
// values reports a handful of lines, not thousands.
template <typename Real>
class ShortestChecker {
  public:
    // NaN and infinity are passed over without being counted, so callers may hand in random
    // patterns or step past the largest finite number.
    void check(Real value) {
        if (!std::isfinite(value)) return;
        ++checked_;
        const std::string expected = library_shortest(value);
        const std::string actual = shortest_real_text(value);
        if (actual == expected) return;
        if (++mismatches_ <= 10)
            ADD_FAILURE() << "bits 0x" << std::hex << bits_of(value) << ": wrote " << actual
                          << ", the library writes " << expected;
    }
    // The verdict falls when the checker leaves the test's scope, so it includes the mismatches
    // beyond the tenth that were counted but not shown.
    ~ShortestChecker() { EXPECT_EQ(mismatches_, 0) << "of " << checked_ << " values"; }

  private:
    long checked_ = 0;
    long mismatches_ = 0;
};

template <typename Real>
class ReadChecker {
  public:
    void check(const std::string& text) {
        ++checked_;
        const DecimalRead<Real> expected = library_read<Real>(text);
        const DecimalRead<Real> actual = read_decimal<Real>(text);
        // Values matter only when the library accepted the text. For "1e39" read as float both
        // sides should say out_of_range, and whatever value comes with that is not compared.
        const bool same_value = expected.status != DecimalReadStatus::ok ||
                                bits_of(actual.value) == bits_of(expected.value);
        if (actual.status == expected.status && same_value) return;
        if (++mismatches_ <= 10)
            ADD_FAILURE() << "\"" << text << "\": read " << actual.value << " (status "
                          << int(actual.status) << "), the library reads " << expected.value
                          << " (status " << int(expected.status) << ")";
    }
    ~ReadChecker() { EXPECT_EQ(mismatches_, 0) << "of " << checked_ << " texts"; }

  private:
    // Picks the reader by the size of the type, so the same check() serves float and double.
    template <typename R>
    static DecimalRead<R> read_decimal(const std::string& text) {
        if constexpr (sizeof(R) == 4)
            return read_decimal_float(text);
        else
            return read_decimal_double(text);
    }
    long checked_ = 0;
    long mismatches_ = 0;
};

TEST(ShortestRealText, KnownForms) {
    struct Case {
        float value;
        const char* text;
    };
    // The cases around the switch of form follow from length: 10000 and 1e+04 both take five
    // characters, so fixed wins the tie, while 100000 takes six against five for 1e+05. In the
    // same way 0.001 stays fixed and 0.0001 becomes 1e-04.
    const std::vector<Case> cases = {
        {0.0f, "0"},
        {-0.0f, "-0"},
        {1.0f, "1"},
        {-2.5f, "-2.5"},
        {163.8f, "163.8"},
        {0.1f, "0.1"},
        {10000.0f, "10000"},
        {100000.0f, "1e+05"},
        {123456.0f, "123456"},
        {0.001f, "0.001"},
        {0.0001f, "1e-04"},
        {1.5e-5f, "1.5e-05"},
        {1e10f, "1e+10"},
        {12345678848.0f, "12345678848"},  // exact digits, not zeros
        {3.4028235e38f, "3.4028235e+38"},
        {1e-45f, "1e-45"},
    };
    for (const Case& c : cases) EXPECT_EQ(shortest_real_text(c.value), c.text) << c.text;
    // Fixed form takes 21 characters here and 1.2345678901234568e+20 takes 22, so all the exact
    // digits are written out.
    EXPECT_EQ(shortest_real_text(123456789012345683968.0), "123456789012345683968");
    EXPECT_EQ(shortest_real_text(5e-324), "5e-324");
    // Widening keeps the float's value, which is not the double nearest to 0.1, so 17 digits are
    // needed to tell it from its neighbours.
    EXPECT_EQ(shortest_real_text(double(0.1f)), "0.10000000149011612");
}

TEST(ShortestRealText, FloatEdgesPowersAndDecimalsMatchTheLibrary) {
    ShortestChecker<float> checker;
    // 16777216 is 2^24, from where floats are 2 apart, and 8388607.5 is the last float before 2^23
    // that still has a half.
    const std::vector<float> edges = {
        std::numeric_limits<float>::min(),
        std::numeric_limits<float>::max(),
        std::numeric_limits<float>::denorm_min(),
        std::numeric_limits<float>::epsilon(),
        16777216.0f,
        16777218.0f,
        8388607.5f,
        0.3f,
        2.0f / 3.0f,
        9.999999e9f,
    };
    for (float value : edges) {
        for (float signed_value : {value, -value}) {
            checker.check(signed_value);
            checker.check(std::nextafter(signed_value, 0.0f));
            // For the largest float this step gives infinity, which check() passes over.
            checker.check(std::nextafter(signed_value, std::numeric_limits<float>::infinity()));
        }
    }
    // Every power of two, with its neighbours: the gap below is half the gap above.
    for (int power = -149; power <= 127; ++power) {
        // The powers run from 2^-149, the smallest subnormal, to 2^127, the largest power of two a
        // float holds.
        const float value = std::ldexp(1.0f, power);
        checker.check(value);
        checker.check(std::nextafter(value, 0.0f));
        checker.check(std::nextafter(value, std::numeric_limits<float>::infinity()));
    }
    // Powers of ten and short decimals near the fixed/scientific switch.
    for (int power = -46; power <= 39; ++power) {
        for (const char* digits : {"1", "9", "12", "5", "99999", "123456", "1234567"}) {
            const std::string text = std::string(digits) + "e" + std::to_string(power);
            // At the ends of the range strtof returns 0 or infinity; zero is still checked,
            // infinity is passed over.
            checker.check(std::strtof(text.c_str(), nullptr));
        }
    }
    // Every subnormal's low patterns and whole numbers with exact digits.
    for (std::uint32_t bits = 1; bits < 5000; ++bits) checker.check(float_from_bits(bits));
    // Gives 1, 4, 13, 40 and so on, soon rounded to the nearest float, which reaches large whole
    // numbers of many lengths in few steps.
    for (float whole = 1; whole < 1e12f; whole = whole * 3 + 1) checker.check(whole);
    for (int whole = -1000; whole <= 100'000; ++whole) checker.check(float(whole));
    // Crosses 2^24, where the gap between floats grows from 1 to 2: below it each sum is exact,
    // above it odd sums are rounded to an even number.
    for (int step = -3000; step <= 3000; ++step) checker.check(16777216.0f + float(step));
}

TEST(ShortestRealText, RandomFloatBitPatternsMatchTheLibrary) {
    ShortestChecker<float> checker;
    // A fixed seed gives the same patterns on each run, so a reported mismatch can be repeated.
    std::mt19937 random(20240612);
    for (int i = 0; i < 100'000; ++i) checker.check(float_from_bits(random()));
}

TEST(ShortestRealText, DoublesMatchTheLibrary) {
    ShortestChecker<double> checker;
    for (int power = -1074; power <= 1023; ++power) {
        const double value = std::ldexp(1.0, power);
        checker.check(value);
        checker.check(std::nextafter(value, 0.0));
        checker.check(std::nextafter(value, std::numeric_limits<double>::infinity()));
    }
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so it becomes 9007199254740992.
    // 1e22 is exact in a double, while 1e23 is not.
    for (double value : {std::numeric_limits<double>::max(), std::numeric_limits<double>::min(),
                         1e22, 1e23, 0.1, 1.0 / 3, 9007199254740993.0, 123.456e-300}) {
        checker.check(value);
        checker.check(-value);
    }
    for (std::int64_t whole = -1000; whole <= 100'000; whole += 7) checker.check(double(whole));
    for (int step = -3000; step <= 3000; ++step) checker.check(9007199254740992.0 + step);
    // Trace times: virtual nanoseconds over a billion.
    for (std::int64_t ns = 0; ns < 3'000'000'000; ns += 7'777'777) checker.check(double(ns) / 1e9);
    std::mt19937_64 random(612);
    for (int i = 0; i < 20'000; ++i) checker.check(double_from_bits(random()));
    // Floats widened to doubles, as the trace writes some of them.
    std::mt19937 float_random(1206);
    // Widened floats have zeros in the low bits of their mantissa, a shape that random double
    // patterns hardly ever take.
    for (int i = 0; i < 10'000; ++i) checker.check(double(float_from_bits(float_random())));
}

TEST(ReadDecimal, TextsAndVerdictsMatchTheLibrary) {
    // Each text goes to both types, and the verdicts may differ between them: 1e39 is too large
    // for a float but an ordinary double. Half the smallest float is about 7.006e-46, so 7e-46
    // lies just below the point where rounding goes up and 7.1e-46 just above it.
    const std::vector<std::string> texts = {
        "0",
        "00",
        "-0",
        "0.0",
        ".5",
        "1.",
        "-1",
        "1e+5",
        "1E5",
        "1e-5",
        "163.8",
        "0e999999",
        "1e-50",
        "1e-40",
        "1e-46",
        "7e-46",
        "7.1e-46",
        "1e39",
        "3.4028235e38",
        "3.4028236e38",
        "3.40282357e38",
        "1.17549435e-38",
        "1.1754942e-38",
        "1e-320",
        "1e-400",
        "1e309",
        "2.4703282292062328e-324",
        "2.4703282292062327e-324",
        "1.7976931348623157e308",
        "1.7976931348623159e308",
        "1.7976931348623158e308",
        "1e999999999999999",
        "1e-999999999999999",
        "000000000000000000000000000000000000001.5",
        "0.000000000000000000000000000000000001",
        "123456789012345678901234567890",
        "4.9e-324",
        "9007199254740993",
        // Not numbers for either reader.
        "",
        "-",
        ".",
        "e5",
        "1e",
        "1e+",
        "1e-",
        "+1",
        " 1",
        "1 ",
        "1.5.5",
        "--1",
        "1e5x",
        "0x10",
    };
    ReadChecker<float> floats;
    ReadChecker<double> doubles;
    for (const std::string& text : texts) {
        floats.check(text);
        doubles.check(text);
    }
}

// Halfway between two neighbouring floats, and a hair either side: the text
// that tests round-to-nearest-even hardest.
TEST(ReadDecimal, FloatHalfwayCasesMatchTheLibrary) {
    ReadChecker<float> floats;
    std::mt19937 random(61206);
    std::array<char, 256> text{};
    for (int i = 0; i < 15'000; ++i) {
        // Dropping the sign makes the step towards infinity a step to the next larger magnitude.
        const float low = std::fabs(float_from_bits(random()));
        const float high = std::nextafter(low, std::numeric_limits<float>::infinity());
        // Leaves out NaN, infinity and the largest finite float, whose upper neighbour is
        // infinity.
        if (!std::isfinite(high)) continue;
        const double halfway = (double(low) + double(high)) / 2;  // exact in a double
        // A halfway value has at most about 112 significant digits, so the 121 printed here give
        // it exactly.
        std::snprintf(text.data(), text.size(), "%.120e", halfway);
        std::string exact = text.data();
        floats.check(exact);
        const std::size_t e = exact.find('e');
        // Between 1 and its upper neighbour the halfway text begins 1.0000000596 and rounds to 1,
        // whose last mantissa bit is even. One more digit behind all the others must tip it to the
        // neighbour, so a reader that drops late digits fails here.
        floats.check(exact.substr(0, e) + "1" + exact.substr(e));  // a hair above
        // Ten significant digits are enough to lead back to the same float; the six digits of the
        // next text often are not, so it tests rounding from further away.
        std::snprintf(text.data(), text.size(), "%.9e", double(low));
        floats.check(text.data());
        std::snprintf(text.data(), text.size(), "%.6g", double(low));
        floats.check(text.data());
    }
}

TEST(ReadDecimal, RandomDigitTextsMatchTheLibrary) {
    ReadChecker<float> floats;
    ReadChecker<double> doubles;
    std::mt19937 random(1612);
    for (int i = 0; i < 30'000; ++i) {
        std::string text = random() % 4 == 0 ? "-" : "";
        // Up to 24 digits on either side of the point, far more than the 17 that identify a
        // double, so long mantissas have to be rounded correctly.
        const int integer_digits = int(random() % 25);
        const int fraction_digits = int(random() % 25);
        for (int d = 0; d < integer_digits; ++d) text += char('0' + random() % 10);
        if (fraction_digits > 0 || integer_digits == 0) text += '.';
        for (int d = 0; d < fraction_digits; ++d) text += char('0' + random() % 10);
        // With no digits on either side the text is just a point by now, and this makes it ".7" so
        // that it stays a number.
        if (integer_digits + fraction_digits == 0) text += '7';
        // Exponents run from -350 to 349, past both ends of a double's range, so out-of-range
        // verdicts turn up for both types.
        if (random() % 2 == 0) text += "e" + std::to_string(int(random() % 700) - 350);
        floats.check(text);
        doubles.check(text);
    }
}

}  // namespace
}  // namespace bkt
