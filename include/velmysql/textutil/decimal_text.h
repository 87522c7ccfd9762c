#pragma once
// Decimal numbers as text, digit for digit: DECIMAL values travel as the server's text and
// are checked, rounded and compared here without ever passing through a double.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmysql {

// A decimal number split into its parts. Whole holds no leading zeros (zero is the empty
// text); Fraction holds the digits after the point as they were written, trailing zeros
// included (they tell the scale the value was written with).
struct TDecimalText {
    bool Negative = false;
    std::string Whole;
    std::string Fraction;

    // "-12.50", "0.5", "0": a minus only when some digit is not zero.
    std::string Text() const;
    bool IsZero() const;
};

// Reads [blanks][+|-]digits[.digits][blanks] with at least one digit (".5" and "5." are
// numbers, as the server reads them). No exponent: DECIMAL values never have one.
std::optional<TDecimalText> ParseDecimalText(std::string_view Text);

// The same value with at most Scale digits after the point, rounded half away from zero
// as the server rounds DECIMAL values; digits up to Scale are kept as they were.
TDecimalText RoundDecimal(TDecimalText Value, int Scale);

// The shortest plain-notation text that reads back as Value (no exponent); nullopt for
// NaN and infinities.
std::optional<std::string> DoubleToDecimalText(double Value);

// The value as a whole number, rounded half away from zero; nullopt when it leaves the
// range of the type.
std::optional<int64_t> DecimalToInt64(const TDecimalText& Value);

}  // namespace velmysql
