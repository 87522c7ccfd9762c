/*
 * Handles decimal numbers as text, kept as a sign, a string of whole digits and a string of
 * fraction digits, so no value passes through binary floating point. ParseDecimalText builds a
 * TDecimalText from text and drops leading zeros, RoundDecimal rounds half away from zero by
 * working on the digit strings, and Text writes the value back out. DecimalToInt64 rounds to a
 * whole number first and then checks the int64 range, while DoubleToDecimalText turns a double
 * into fixed-point text.
 */
#include "velmysql/textutil/decimal_text.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace velmysql {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool AllZeros(std::string_view digits) {
    return std::all_of(digits.begin(), digits.end(), [](char c) { return c == '0'; });
}

// Adds one to a run of decimal digits; true when it carried out of the first digit.
bool Increment(std::string& digits) {
    // The loop walks back from the last digit; `i-- > 0` stops at zero without unsigned wrap.
    // "199" becomes "200" and returns false; "99" becomes "00" and returns true; an empty run
    // returns true.
    for (size_t i = digits.size(); i-- > 0;) {
        if (digits[i] != '9') {
            ++digits[i];
            return false;
        }
        digits[i] = '0';
    }
    return true;
}

}  // namespace

// An empty digit string counts as zero, since all_of holds on an empty range.
bool TDecimalText::IsZero() const { return AllZeros(Whole) && AllZeros(Fraction); }

std::string TDecimalText::Text() const {
    std::string out;
    out.reserve(Whole.size() + Fraction.size() + 3);
    // A negative zero prints no sign: "-0.00" parses with Negative set but is written as "0.00".
    if (Negative && !IsZero()) out += '-';
    // The whole part is empty after parsing "000", ".5" or "0.5", so a single 0 stands in for it.
    out += Whole.empty() ? "0" : Whole;
    if (!Fraction.empty()) {
        out += '.';
        out += Fraction;
    }
    return out;
}

std::optional<TDecimalText> ParseDecimalText(std::string_view Text) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!Text.empty() && blank(Text.front())) Text.remove_prefix(1);
    while (!Text.empty() && blank(Text.back())) Text.remove_suffix(1);
    TDecimalText value;
    if (!Text.empty() && (Text.front() == '-' || Text.front() == '+')) {
        value.Negative = Text.front() == '-';
        Text.remove_prefix(1);
    }
    size_t i = 0;
    while (i < Text.size() && IsDigit(Text[i])) ++i;
    std::string_view whole = Text.substr(0, i);
    std::string_view fraction;
    if (i < Text.size() && Text[i] == '.') {
        const size_t start = ++i;
        while (i < Text.size() && IsDigit(Text[i])) ++i;
        fraction = Text.substr(start, i - start);
    }
    // Trailing characters, a lone sign and a lone "." are rejected; "5." and ".5" are accepted.
    if (i != Text.size() || (whole.empty() && fraction.empty())) return std::nullopt;
    while (!whole.empty() && whole.front() == '0') whole.remove_prefix(1);
    value.Whole = std::string(whole);
    value.Fraction = std::string(fraction);
    return value;
}

TDecimalText RoundDecimal(TDecimalText Value, int Scale) {
    const size_t keep = static_cast<size_t>(std::max(Scale, 0));
    if (Value.Fraction.size() <= keep) return Value;
    // Only the digits of the magnitude change, so halves round away from zero. For "-2.5" at scale
    // 0, the fraction becomes "", Increment("") reports a carry, and the whole part "2" becomes
    // "3", giving "-3".
    const bool up = Value.Fraction[keep] >= '5';
    Value.Fraction.resize(keep);
    if (up) {
        // The carry runs from the last kept fraction digit into the whole part.
        if (Increment(Value.Fraction)) {
            // For "9.96" at scale 1 the kept "9" carries into "0", and then the whole "9" carries
            // too, so a '1' is prepended: "10.0". An empty whole part also carries, which gives
            // "1".
            if (Increment(Value.Whole)) Value.Whole.insert(Value.Whole.begin(), '1');
        }
    }
    return Value;
}

std::optional<std::string> DoubleToDecimalText(double Value) {
    // Value != Value holds only for NaN.
    if (Value != Value || Value == std::numeric_limits<double>::infinity() ||
        Value == -std::numeric_limits<double>::infinity())
        return std::nullopt;
    // The largest double written out in full has 309 whole digits; the smallest
    // subnormal needs 1074 digits after the point.
    char buffer[1200];
    // Without a precision, to_chars writes the shortest fixed-point text that reads back as the
    // same double.
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, Value, std::chars_format::fixed);
    if (ec != std::errc()) return std::nullopt;
    return std::string(buffer, end);
}

std::optional<int64_t> DecimalToInt64(const TDecimalText& Value) {
    const TDecimalText whole = RoundDecimal(Value, 0);
    // Twenty or more digits can never fit. Nineteen digits stay below 2^64, so the sum cannot
    // wrap, and the int64 limits are checked after it.
    if (whole.Whole.size() > 19) return std::nullopt;
    uint64_t magnitude = 0;
    for (char c : whole.Whole) magnitude = magnitude * 10 + static_cast<uint64_t>(c - '0');
    constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    if (whole.Negative) {
        if (magnitude > kMax + 1) return std::nullopt;
        // A magnitude of 2^63 fits only as the minimum value, since negating it as an int64 would
        // overflow.
        return magnitude == kMax + 1 ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(magnitude);
    }
    if (magnitude > kMax) return std::nullopt;
    return static_cast<int64_t>(magnitude);
}

}  // namespace velmysql
