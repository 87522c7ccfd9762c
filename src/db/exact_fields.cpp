/*
 * Implements two fields that keep their value as decimal text in the dataset's string storage: an
 * exact decimal with a precision and a scale, and an unsigned 64-bit integer. The typed setters
 * feed one checked path, StoreDecimal for decimals and SetAsStringValue or SetAsLargeUIntValue for
 * the unsigned field, which checks the range before writing. The numeric getters parse the stored
 * text again and raise a conversion error when it doesn't parse. An empty string or a null variant
 * clears either field, and a null field reads as 0, an empty string or a null variant.
 */
#include "velmysql/db/exact_fields.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "velmysql/db/db_error.h"
#include "var_conv.h"

namespace velmysql {

namespace {

// Upper bound for both the precision and the scale (Size) of a decimal field; a precision of 0 is
// read as this many digits.
constexpr int kMaxDecimalDigits = 65;

// Accepts a leading '+', which std::from_chars rejects, and only when the whole text is consumed,
// so "1.5x" and "" give no value.
std::optional<double> TextToDouble(const std::string& text) {
    double value = 0;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    if (begin != end && *begin == '+') ++begin;
    const auto [stop, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || stop != end) return std::nullopt;
    return value;
}

}  // namespace

// ---------------------------------------------------------------- TBCDField

TBCDField::TBCDField(TComponent* AOwner) : TNumericField(AOwner) {
    SetDataType(ftBCD);
    // The size of a decimal field is its scale, the number of fraction digits.
    SetSize(4);
}

// Behaves as TBCDField and only reports ftFMTBcd as its type.
TFMTBCDField::TFMTBCDField(TComponent* AOwner) : TBCDField(AOwner) { SetDataType(ftFMTBcd); }

// Overrides the base check, which allows only 0, so the scale may be anything from 0 to 65.
void TBCDField::CheckTypeSize(int Value) {
    if (Value < 0 || Value > kMaxDecimalDigits)
        DatabaseErrorFmt(dbtext::SFieldSizeMismatch, {DisplayName(), "0..65", std::to_string(Value)});
}

// Out-of-range precisions are clamped, not refused: 70 becomes 65 and -1 becomes 0.
void TBCDField::SetPrecision(int Value) { precision_ = std::clamp(Value, 0, kMaxDecimalDigits); }

// Given is the caller's original text and appears only in the overflow message. With precision 10
// and scale 4, at most 6 whole digits fit: "123456.12340" is stored once its trailing zero is
// dropped, while "1234567" and "1.23456" both raise SDecimalOverflow.
void TBCDField::StoreDecimal(const TDecimalText& Value, const std::string& Given) {
    TDecimalText value = Value;
    const size_t scale = static_cast<size_t>(Size());
    // Zeros past the scale change nothing; any other digit there would be lost.
    while (value.Fraction.size() > scale && value.Fraction.back() == '0') value.Fraction.pop_back();
    const int digits = precision_ > 0 ? precision_ : kMaxDecimalDigits;
    // Room for whole digits is the precision minus the scale, never below zero.
    const size_t wholeRoom = static_cast<size_t>(std::max(digits - Size(), 0));
    if (value.Fraction.size() > scale || value.Whole.size() > wholeRoom)
        throw EConvertError(
            DbFormat(dbtext::SDecimalOverflow, {Given, DisplayName(), std::to_string(digits), std::to_string(scale)}));
    const std::string text = value.Text();
    SetStringData(&text);
}

std::string TBCDField::GetAsString() const {
    std::string text;
    return GetStringData(text) ? text : std::string();
}

// An empty string clears the field to null; any other text must parse as a decimal, and
// FieldConvertError raises, so the dereference below is reached only with a value.
void TBCDField::SetAsStringValue(const std::string& Value) {
    if (Value.empty()) {
        Clear();
        return;
    }
    const std::optional<TDecimalText> value = ParseDecimalText(Value);
    if (!value) FieldConvertError(dbtext::SInvalidDecimalValue, Value, this);
    StoreDecimal(*value, Value);
}

// A null field reads as 0; stored text that doesn't parse or doesn't convert to a 64-bit integer
// raises SInvalidIntegerValue quoting that text.
int64_t TBCDField::GetAsLargeInt() const {
    std::string text;
    if (!GetStringData(text)) return 0;
    const std::optional<TDecimalText> value = ParseDecimalText(text);
    const std::optional<int64_t> whole = value ? DecimalToInt64(*value) : std::nullopt;
    if (!whole) FieldConvertError(dbtext::SInvalidIntegerValue, text, this);
    return *whole;
}

// Converts through the 64-bit value, so a stored 3000000000 raises here even though GetAsLargeInt
// returns it.
int32_t TBCDField::GetAsInteger() const {
    const int64_t v = GetAsLargeInt();
    if (v < INT32_MIN || v > INT32_MAX) FieldConvertError(dbtext::SInvalidIntegerValue, GetAsString(), this);
    return static_cast<int32_t>(v);
}

// Both go through the text path, so an integer with more whole digits than precision minus scale
// raises SDecimalOverflow.
void TBCDField::SetAsIntegerValue(int32_t Value) { SetAsStringValue(std::to_string(Value)); }
void TBCDField::SetAsLargeIntValue(int64_t Value) { SetAsStringValue(std::to_string(Value)); }

// Parses the stored text directly; a value with more digits than a double holds comes back rounded
// to the nearest double.
double TBCDField::GetAsFloat() const {
    std::string text;
    if (!GetStringData(text)) return 0;
    const std::optional<double> value = TextToDouble(text);
    if (!value) FieldConvertError(dbtext::SInvalidFloatValue, text, this);
    return *value;
}

// The double's decimal text is rounded to the scale before it is stored, so surplus fraction
// digits are rounded away instead of raising; only too many whole digits overflow.
void TBCDField::SetAsFloatValue(double Value) {
    const std::optional<std::string> text = DoubleToDecimalText(Value);
    if (!text) FieldConvertError(dbtext::SInvalidFloatValue, std::to_string(Value), this);
    StoreDecimal(RoundDecimal(*ParseDecimalText(*text), Size()), *text);
}

Variant TBCDField::GetAsVariant() const {
    // The exact text: a double would lose digits past the fifteenth.
    std::string text;
    if (!GetStringData(text)) return dbvar::Null();
    return Variant(text);
}

// Floats take the rounding path, booleans become 1 or 0, and every other kind, integers included,
// is turned into a string and parsed.
void TBCDField::SetAsVariantValue(const Variant& Value) {
    switch (dbvar::KindOf(Value)) {
        case dbvar::Kind::Null: Clear(); break;
        case dbvar::Kind::Float: SetAsFloatValue(dbvar::ToDouble(Value)); break;
        case dbvar::Kind::Boolean: SetAsLargeIntValue(dbvar::ToBoolean(Value) ? 1 : 0); break;
        default: SetAsStringValue(dbvar::ToString(Value)); break;
    }
}

// ---------------------------------------------------------------- TLargeUIntField

TLargeUIntField::TLargeUIntField(TComponent* AOwner) : TLargeintField(AOwner) {}

// Raises SFieldRangeError naming the value and the full unsigned 64-bit range.
void TLargeUIntField::RangeError(const std::string& Value) const {
    DatabaseErrorFmt(dbtext::SFieldRangeError, {Value, DisplayName(), "0", "18446744073709551615"});
}

// Returns false only for a null field; stored text that is not a plain unsigned decimal, a lone
// "+" included, raises SInvalidIntegerValue.
bool TLargeUIntField::GetValue(uint64_t& Value) const {
    std::string text;
    if (!GetStringData(text)) return false;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    if (begin != end && *begin == '+') ++begin;
    const auto [stop, ec] = std::from_chars(begin, end, Value);
    if (ec != std::errc() || stop != end || begin == end) FieldConvertError(dbtext::SInvalidIntegerValue, text, this);
    return true;
}

std::string TLargeUIntField::GetAsString() const {
    std::string text;
    return GetStringData(text) ? text : std::string();
}

// Spaces at both ends and one leading '+' are dropped before parsing, but errors quote the
// caller's untouched text. Traced: "-0" stores 0, "-5" and "18446744073709551616" raise
// SFieldRangeError, and "12a" or "  " raise SInvalidIntegerValue.
void TLargeUIntField::SetAsStringValue(const std::string& Value) {
    if (Value.empty()) {
        Clear();
        return;
    }
    std::string_view text(Value);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    // A whole negative number is a number out of range, not a malformed one.
    const bool negative = !text.empty() && text.front() == '-';
    if (negative) text.remove_prefix(1);
    uint64_t v = 0;
    const auto [stop, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // An out-of-range result still counts as well formed here, so the next step reports it as a
    // range error rather than as a malformed number.
    const bool whole = !text.empty() && stop == text.data() + text.size() &&
                       (ec == std::errc() || ec == std::errc::result_out_of_range);
    if (!whole) FieldConvertError(dbtext::SInvalidIntegerValue, Value, this);
    if (ec == std::errc::result_out_of_range || (negative && v != 0)) RangeError(Value);
    SetAsLargeUIntValue(v);
}

uint64_t TLargeUIntField::GetAsLargeUInt() const {
    uint64_t v = 0;
    return GetValue(v) ? v : 0;
}

void TLargeUIntField::SetAsLargeUIntValue(uint64_t Value) {
    const std::string text = std::to_string(Value);
    SetStringData(&text);
}

// Values above INT64_MAX can't be returned as signed, so they raise SInvalidIntegerValue instead
// of wrapping.
int64_t TLargeUIntField::GetAsLargeInt() const {
    const uint64_t v = GetAsLargeUInt();
    if (v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
        FieldConvertError(dbtext::SInvalidIntegerValue, std::to_string(v), this);
    return static_cast<int64_t>(v);
}

// Negative values are refused with SFieldRangeError; SetAsIntegerValue also comes through here.
void TLargeUIntField::SetAsLargeIntValue(int64_t Value) {
    if (Value < 0) RangeError(std::to_string(Value));
    SetAsLargeUIntValue(static_cast<uint64_t>(Value));
}

int32_t TLargeUIntField::GetAsInteger() const {
    const uint64_t v = GetAsLargeUInt();
    if (v > static_cast<uint64_t>(INT32_MAX)) FieldConvertError(dbtext::SInvalidIntegerValue, std::to_string(v), this);
    return static_cast<int32_t>(v);
}

void TLargeUIntField::SetAsIntegerValue(int32_t Value) { SetAsLargeIntValue(Value); }

// Above 2^53 the conversion rounds to the nearest double.
double TLargeUIntField::GetAsFloat() const { return static_cast<double>(GetAsLargeUInt()); }

// Rounds half away from zero first: 2.5 stores 3, and -0.4 rounds to -0.0, which passes the check
// and stores 0. NaN fails both comparisons and raises.
void TLargeUIntField::SetAsFloatValue(double Value) {
    const double r = std::round(Value);
    // 2^64 itself is the first double past the range.
    if (!(r >= 0 && r < 18446744073709551616.0)) RangeError(std::to_string(Value));
    SetAsLargeUIntValue(static_cast<uint64_t>(r));
}

Variant TLargeUIntField::GetAsVariant() const {
    uint64_t v = 0;
    if (!GetValue(v)) return dbvar::Null();
    return Variant(static_cast<unsigned long long>(v));
}

// A varUInt64 goes through its text, so values above INT64_MAX are not pushed through a signed
// value. Floats are rounded, strings are parsed, and every other kind goes through a signed 64-bit
// value, so negatives raise a range error.
void TLargeUIntField::SetAsVariantValue(const Variant& Value) {
    if (dbvar::IsNullish(Value)) {
        Clear();
    } else if (Value.VarType() == varUInt64) {
        SetAsStringValue(Value.ToString());
    } else {
        switch (dbvar::KindOf(Value)) {
            case dbvar::Kind::Float: SetAsFloatValue(dbvar::ToDouble(Value)); break;
            case dbvar::Kind::String: SetAsStringValue(dbvar::ToString(Value)); break;
            default: SetAsLargeIntValue(dbvar::ToInt64(Value)); break;
        }
    }
}

}  // namespace velmysql
