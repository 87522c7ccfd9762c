// Decimal and temporal texts read and written digit for digit, with the bounds the
// server's types have.

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "velmysql/rtl/floattext.h"
#include "velmysql/textutil/decimal_text.h"
#include "velmysql/textutil/mysqldatetime.h"
#include "velmysql/textutil/temporal_text.h"

namespace velmysql {
namespace {

// Each accepted case is checked twice: its canonical text, then that text rounded half away from
// zero. For example, 9.995 to 2 places carries into 10.00, -99.95 to 1 place becomes -100.0, and
// 0.0049 to 2 places falls to 0.00. Leading zeros and the sign of a zero are dropped ("-0.000"
// reads as "0.000"), but trailing zeros keep the scale.
TEST(DecimalText, ReadsRoundsAndWritesEveryDigit) {
    struct Case {
        const char* text;
        const char* read;     // nullptr: refused
        int scale;            // rounding target
        const char* rounded;  // the text after rounding to scale
    };
    // The first case has 38 digits, more than a double or a 64-bit integer holds exactly, so it
    // shows that every digit is kept.
    const std::vector<Case> cases = {
        {"123456789012345678901234567890123456.78", "123456789012345678901234567890123456.78", 2,
         "123456789012345678901234567890123456.78"},
        {"  -0012.50 ", "-12.50", 1, "-12.5"},
        {"+.5", "0.5", 0, "1"},
        {"5.", "5", 0, "5"},
        {"-0.000", "0.000", 2, "0.00"},
        {"9.995", "9.995", 2, "10.00"},
        {"-99.95", "-99.95", 1, "-100.0"},
        {"0.0049", "0.0049", 2, "0.00"},
        {"", nullptr, 0, nullptr},
        {".", nullptr, 0, nullptr},
        {"1e3", nullptr, 0, nullptr},
        {"1,5", nullptr, 0, nullptr},
        {"--1", nullptr, 0, nullptr},
        {"1 2", nullptr, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<TDecimalText> value = ParseDecimalText(c.text);
        if (c.read == nullptr) {
            EXPECT_FALSE(value);
            continue;
        }
        // ASSERT ends the test here, because the lines below dereference value.
        ASSERT_TRUE(value);
        EXPECT_EQ(value->Text(), c.read);
        EXPECT_EQ(RoundDecimal(*value, c.scale).Text(), c.rounded);
    }
}

TEST(DecimalText, WholeNumbersAndDoublesAtTheirLimits) {
    // Conversion rounds half away from zero before the range check. Here .4 stays at INT64_MAX, .5
    // would reach 2^63 and is refused, and -2.5 gives -3.
    EXPECT_EQ(DecimalToInt64(*ParseDecimalText("9223372036854775807.4")), INT64_MAX);
    EXPECT_EQ(DecimalToInt64(*ParseDecimalText("-9223372036854775808")), INT64_MIN);
    EXPECT_FALSE(DecimalToInt64(*ParseDecimalText("9223372036854775807.5")));
    EXPECT_FALSE(DecimalToInt64(*ParseDecimalText("-9223372036854775809")));
    EXPECT_EQ(DecimalToInt64(*ParseDecimalText("-2.5")), -3);
    // Doubles are written without an exponent: 1e21 comes out as 22 digits. Infinity and NaN give
    // no text.
    EXPECT_EQ(*DoubleToDecimalText(0.1), "0.1");
    EXPECT_EQ(*DoubleToDecimalText(1e21), "1000000000000000000000");
    EXPECT_EQ(*DoubleToDecimalText(-2.5e-7), "-0.00000025");
    EXPECT_FALSE(DoubleToDecimalText(std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(DoubleToDecimalText(std::numeric_limits<double>::quiet_NaN()));
}

// Zero month and day parts are accepted, as the server stores them, but a full date must exist:
// 2023-02-29 is refused because 2023 is not a leap year. One-digit parts are padded; a two-digit
// year is refused.
TEST(TemporalText, ReadsWhatTheServerWritesAndRefusesTheRest) {
    struct Case {
        TTemporalKind kind;
        const char* text;
        const char* written;  // nullptr: refused
    };
    using K = TTemporalKind;
    // DateTime allows a T separator, a missing time or missing seconds, and at most six fractional
    // digits. Time allows hours past 24 up to ±838:59:59.999999, and a day prefix adds 24 hours:
    // "1 02:03:04" becomes 26:03:04.
    const std::vector<Case> cases = {
        {K::Date, "2024-02-29", "2024-02-29"},
        {K::Date, "0000-00-00", "0000-00-00"},
        {K::Date, "2012-00-00", "2012-00-00"},
        {K::Date, "2012-05-00", "2012-05-00"},
        {K::Date, "2023-02-29", nullptr},
        {K::Date, "2024-13-01", nullptr},
        {K::Date, "2024-1-2", "2024-01-02"},
        {K::Date, "24-01-02", nullptr},
        {K::DateTime, "2024-01-02 10:00:00.500001", "2024-01-02 10:00:00.500001"},
        {K::DateTime, "2024-01-02T10:00:00.5", "2024-01-02 10:00:00.5"},
        {K::DateTime, "2024-01-02", "2024-01-02 00:00:00"},
        {K::DateTime, "2024-01-02 10:00", "2024-01-02 10:00:00"},
        {K::DateTime, "2024-01-02 24:00:00", nullptr},
        {K::DateTime, "2024-01-02 10:00:00.1234567", nullptr},
        {K::Time, "-838:59:59.999999", "-838:59:59.999999"},
        {K::Time, "838:59:59", "838:59:59"},
        {K::Time, "839:00:00", nullptr},
        {K::Time, "-00:00:00.000001", "-00:00:00.000001"},
        {K::Time, "25:30:00", "25:30:00"},
        {K::Time, "1 02:03:04", "26:03:04"},
        {K::Time, "12:60:00", nullptr},
        {K::Time, "12", nullptr},
        {K::Time, "noon", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<TTemporalParts> parts = ParseTemporalText(c.text, c.kind);
        if (c.written == nullptr) {
            EXPECT_FALSE(parts);
            continue;
        }
        ASSERT_TRUE(parts);
        // Comparing the written text checks the normalised form, not only that parsing succeeded.
        EXPECT_EQ(TemporalText(*parts, c.kind), c.written);
    }
}

// A double written as text and read back is the same double, on both widths.
TEST(FloatText, ShortestTextReadsBackTheSameValue) {
    // A dot separator, to match the expected texts below.
    const TFormatSettings dot = [] {
        TFormatSettings fs;
        fs.DecimalSeparator = '.';
        return fs;
    }();
    // The values include the largest finite magnitude and the smallest subnormal, 5e-324.
    for (const double v : {3.141592653589793, 2.718281828459045, 0.1, 1e308, 5e-324, -1.7976931348623157e308,
                           123456789012345678.0, 1e15, 1e-5}) {
        const std::string text = FloatToShortestStr(v, dot);
        // The text must read back to the identical double, and MySQLFloatToStr must produce the
        // same text.
        EXPECT_EQ(MySQLStrToFloat(text), v) << text;
        EXPECT_EQ(MySQLFloatToStr(v), text);
    }
    EXPECT_EQ(FloatToShortestStr(2.718281828459045, dot), "2.718281828459045");
    // Negative zero keeps its sign.
    EXPECT_EQ(FloatToShortestStr(-0.0, dot), "-0");
    // A FLOAT column's value prints with the digits a float needs.
    EXPECT_EQ(FloatToShortestStr(static_cast<double>(0.1f), dot, true), "0.1");
    // Without the flag, the widened float is written as a double needs it: 0.1f is not 0.1, so 17
    // significant digits are needed to read it back.
    EXPECT_EQ(FloatToShortestStr(static_cast<double>(0.1f), dot), "0.10000000149011612");
    EXPECT_EQ(FloatToShortestStr(0.1, dot, true), "0.1");
}

}  // namespace
}  // namespace velmysql
