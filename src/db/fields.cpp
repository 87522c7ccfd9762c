/*
 * Typed field classes that convert one stored column value to and from text, integers, floats,
 * booleans, date-times and variants, reading and writing through the base's GetData/SetData and
 * GetStringData/SetStringData. Each class keeps one native form (bytes, int32, int64, double, an
 * int16 flag, a day or millisecond count, a blob stream or a Variant) and routes its other
 * accessors through it. Setters funnel into the native setter; integer text, for example, goes
 * SetWholeNumberText, SetAsLargeIntValue, CheckRange, then SetData. Most readers turn null into
 * empty text, 0, false or a Null variant. DefaultFieldClass picks the class for a column's field
 * type.
 */
#include "velmysql/db/fields.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "db_util.h"
#include "velmysql/db/dataset.h"
#include "velmysql/db/exact_fields.h"
#include "velmysql/db/db_error.h"
#include "velmysql/rtl/datetext.h"
#include "velmysql/rtl/floattext.h"
#include "velmysql/rtl/stream.h"
#include "var_conv.h"

namespace velmysql {

namespace {

// Whitespace around the digits is dropped before parsing, so " 42 " reaches the parser as "42".
bool ParseInt64(const std::string& text, int64_t& value) {
    return TryStrToInt64(dbutil::Trim(text), value);
}

// Whether a rounded double converts to the integer type without leaving its range (NaN
// never does; 2^63 itself is not representable as int64).
bool FitsInt32(double r) { return r >= static_cast<double>(INT32_MIN) && r <= static_cast<double>(INT32_MAX); }
bool FitsInt64(double r) { return r >= -9223372036854775808.0 && r < 9223372036854775808.0; }
// No rounding is involved here; 3000000000, for example, fails because INT32_MAX is 2147483647.
bool FitsInt32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

}  // namespace

// ---------------------------------------------------------------- TStringField

TStringField::TStringField(TComponent* AOwner) : TField(AOwner) {
    // A new string field starts with a size of 20 bytes, the length that SetAsStringValue cuts
    // longer text to.
    SetDataType(ftString);
    SetSize(20);
}

void TStringField::CheckTypeSize(int Value) {
    // Only a negative size is refused; every size from 0 up is accepted, and the error reports the
    // range as "0.." with the given value.
    if (Value < 0) DatabaseErrorFmt(dbtext::SFieldSizeMismatch, {DisplayName(), "0..", std::to_string(Value)});
}

// When GetStringData reports no data, Value is emptied and false is returned, so callers can tell
// null from an empty string.
bool TStringField::GetValue(std::string& Value) const {
    // The dataset copies the value's own bytes into Value, once.
    if (!GetStringData(Value)) {
        Value.clear();
        return false;
    }
    // Fixed-width values come back padded with spaces, and the trailing ones are dropped: "ab   "
    // becomes "ab", and an all-space value becomes empty because find_last_not_of then returns
    // npos.
    if (fixedChar_) {
        size_t end = Value.find_last_not_of(' ');
        Value.erase(end == std::string::npos ? 0 : end + 1);
    }
    return true;
}

// Null and an empty string both read as "".
std::string TStringField::GetAsString() const {
    std::string value;
    return GetValue(value) ? value : std::string();
}

// Text of up to Size() bytes is stored as it is; longer text keeps only its first Size() bytes,
// e.g. 25 bytes in a size-20 field keep the first 20.
void TStringField::SetAsStringValue(const std::string& Value) {
    if (Value.size() <= static_cast<size_t>(Size())) {
        SetStringData(&Value);
        return;
    }
    const std::string cut = Value.substr(0, static_cast<size_t>(Size()));
    SetStringData(&cut);
}

int32_t TStringField::GetAsInteger() const {
    // Parsing as int64 first means text beyond the int32 range, such as "3000000000", is reported
    // as an invalid integer rather than wrapping.
    const int64_t v = GetAsLargeInt();
    if (!FitsInt32(v)) FieldConvertError(dbtext::SInvalidIntegerValue, GetAsString(), this);
    return static_cast<int32_t>(v);
}

void TStringField::SetAsIntegerValue(int32_t Value) { SetAsStringValue(IntToStr(Value)); }

// Null reads as 0; otherwise the trimmed text must be a whole integer, or FieldConvertError is
// raised with the text.
int64_t TStringField::GetAsLargeInt() const {
    std::string text;
    if (!GetValue(text)) return 0;
    int64_t v;
    if (!ParseInt64(text, v)) FieldConvertError(dbtext::SInvalidIntegerValue, text, this);
    return v;
}

void TStringField::SetAsLargeIntValue(int64_t Value) { SetAsStringValue(IntToStr(Value)); }

double TStringField::GetAsFloat() const {
    std::string text;
    // Null reads as 0; text TryStrToFloat rejects raises SInvalidFloatValue with the text.
    if (!GetValue(text)) return 0;
    double v;
    if (!TryStrToFloat(text, v)) FieldConvertError(dbtext::SInvalidFloatValue, text, this);
    return v;
}

void TStringField::SetAsFloatValue(double Value) { SetAsStringValue(FloatToStr(Value)); }

// Only the first character decides: text starting with T, t, Y or y, such as "yes" or "True",
// reads as true; any other text, empty text and null read as false.
bool TStringField::GetAsBoolean() const {
    const std::string text = GetAsString();
    return !text.empty() && (text[0] == 'T' || text[0] == 't' || text[0] == 'Y' || text[0] == 'y');
}

// "T" and "F" are the texts GetAsBoolean reads back as true and false.
void TStringField::SetAsBooleanValue(bool Value) { SetAsStringValue(Value ? "T" : "F"); }

TDateTime TStringField::GetAsDateTime() const {
    std::string text;
    // Null reads as 0; text TryStrToDateTime rejects raises SInvalidDateValue.
    if (!GetValue(text)) return 0;
    TDateTime v;
    if (!TryStrToDateTime(text, v)) FieldConvertError(dbtext::SInvalidDateValue, text, this);
    return v;
}

void TStringField::SetAsDateTimeValue(TDateTime Value) { SetAsStringValue(DateTimeToStr(Value)); }

Variant TStringField::GetAsVariant() const {
    std::string text;
    // A null field gives a Null variant rather than an empty string variant.
    if (!GetValue(text)) return dbvar::Null();
    return Variant(text);
}

void TStringField::SetAsVariantValue(const Variant& Value) {
    // A nullish variant sets null through Clear; any other value is turned into text and cut to
    // Size() like direct text.
    if (dbvar::IsNullish(Value))
        Clear();
    else
        SetAsStringValue(dbvar::ToString(Value));
}

// ---------------------------------------------------------------- TNumericField

void TNumericField::SetWholeNumberText(const std::string& Value) {
    // Empty text clears the field instead of storing 0. The text must be a whole integer, so
    // "12.5" raises SInvalidIntegerValue instead of being rounded. The parsed value goes through
    // SetAsLargeIntValue, where an integer field applies its range check.
    if (Value.empty()) {
        Clear();
        return;
    }
    int64_t v;
    if (!ParseInt64(Value, v)) FieldConvertError(dbtext::SInvalidIntegerValue, Value, this);
    SetAsLargeIntValue(v);
}

void TNumericField::SetWholeNumberVariant(const Variant& Value) {
    // Nullish variants clear the field; any other variant goes through dbvar::ToInt64 and
    // SetAsLargeIntValue, like parsed text.
    if (dbvar::IsNullish(Value))
        Clear();
    else
        SetAsLargeIntValue(dbvar::ToInt64(Value));
}

// ---------------------------------------------------------------- TIntegerField

TIntegerField::TIntegerField(TComponent* AOwner) : TNumericField(AOwner) { SetDataType(ftInteger); }
// Smallint, word and autoinc fields share TIntegerField's int32 storage and code, changing only
// the data type they report.
TSmallintField::TSmallintField(TComponent* AOwner) : TIntegerField(AOwner) { SetDataType(ftSmallint); }
TWordField::TWordField(TComponent* AOwner) : TIntegerField(AOwner) { SetDataType(ftWord); }
TAutoIncField::TAutoIncField(TComponent* AOwner) : TIntegerField(AOwner) { SetDataType(ftAutoInc); }

bool TIntegerField::GetValue(int32_t& Value) const {
    int32_t v = 0;
    // The int32 is read into a local and copied out only on success, so Value is left untouched
    // for a null field.
    if (!GetData(&v)) return false;
    Value = v;
    return true;
}

void TIntegerField::CheckRange(int64_t Value) const {
    // Bounds start as the type's own range, and a non-zero minValue_ or maxValue_ narrows it; once
    // either is set, both take part. With min 1 and max 10, writing 11 raises SFieldRangeError
    // naming 11, the field, 1 and 10.
    int64_t lo = TypeMin(), hi = TypeMax();
    if (minValue_ != 0 || maxValue_ != 0) {
        lo = std::max<int64_t>(lo, minValue_);
        hi = std::min<int64_t>(hi, maxValue_);
    }
    if (Value < lo || Value > hi)
        DatabaseErrorFmt(dbtext::SFieldRangeError,
                         {IntToStr(Value), DisplayName(), IntToStr(lo), IntToStr(hi)});
}

std::string TIntegerField::GetAsString() const {
    int32_t v;
    // Null gives empty text; otherwise the decimal form of the int32.
    return GetValue(v) ? IntToStr(v) : std::string();
}

void TIntegerField::SetAsStringValue(const std::string& Value) { SetWholeNumberText(Value); }

int32_t TIntegerField::GetAsInteger() const {
    int32_t v;
    // Null reads as 0.
    return GetValue(v) ? v : 0;
}

void TIntegerField::SetAsIntegerValue(int32_t Value) {
    CheckRange(Value);
    SetData(&Value);
}

int64_t TIntegerField::GetAsLargeInt() const { return GetAsInteger(); }

void TIntegerField::SetAsLargeIntValue(int64_t Value) {
    // The check runs on the full int64 before the narrowing cast, because the cast alone would
    // wrap out-of-range input, e.g. 4294967297 into 1; SetAsIntegerValue then checks again on the
    // int32.
    CheckRange(Value);
    SetAsIntegerValue(static_cast<int32_t>(Value));
}

double TIntegerField::GetAsFloat() const { return GetAsInteger(); }

void TIntegerField::SetAsFloatValue(double Value) {
    // std::round sends halves away from zero (2.5 to 3, -2.5 to -3). FitsInt32 rejects NaN and
    // out-of-range results before the cast, whose behaviour would otherwise be undefined.
    const double r = std::round(Value);
    if (!FitsInt32(r)) FieldConvertError(dbtext::SInvalidIntegerValue, FloatToStr(Value), this);
    SetAsLargeIntValue(static_cast<int64_t>(r));
}

Variant TIntegerField::GetAsVariant() const {
    int32_t v;
    // A null field gives a Null variant.
    if (!GetValue(v)) return dbvar::Null();
    return Variant(v);
}

void TIntegerField::SetAsVariantValue(const Variant& Value) { SetWholeNumberVariant(Value); }

// ---------------------------------------------------------------- TLargeintField

TLargeintField::TLargeintField(TComponent* AOwner) : TNumericField(AOwner) { SetDataType(ftLargeint); }

bool TLargeintField::GetValue(int64_t& Value) const {
    int64_t v = 0;
    // Value is written only when GetData succeeds, so it keeps its old content for a null field.
    if (!GetData(&v)) return false;
    Value = v;
    return true;
}

std::string TLargeintField::GetAsString() const {
    int64_t v;
    return GetValue(v) ? IntToStr(v) : std::string();
}

void TLargeintField::SetAsStringValue(const std::string& Value) { SetWholeNumberText(Value); }

int32_t TLargeintField::GetAsInteger() const {
    // Values outside int32, such as 5000000000, raise SInvalidIntegerValue naming the number.
    const int64_t v = GetAsLargeInt();
    if (!FitsInt32(v)) FieldConvertError(dbtext::SInvalidIntegerValue, IntToStr(v), this);
    return static_cast<int32_t>(v);
}

void TLargeintField::SetAsIntegerValue(int32_t Value) { SetAsLargeIntValue(Value); }

int64_t TLargeintField::GetAsLargeInt() const {
    int64_t v;
    return GetValue(v) ? v : 0;
}

// No range check is applied: every int64 is stored as it is.
void TLargeintField::SetAsLargeIntValue(int64_t Value) { SetData(&Value); }

// Values beyond 2^53 round to the nearest double, so 2^53 + 1 reads as 2^53.
double TLargeintField::GetAsFloat() const { return static_cast<double>(GetAsLargeInt()); }

void TLargeintField::SetAsFloatValue(double Value) {
    const double r = std::round(Value);
    // This is the same rounding as the integer field, but FitsInt64's upper bound excludes 2^63,
    // the first double that no int64 can hold.
    if (!FitsInt64(r)) FieldConvertError(dbtext::SInvalidIntegerValue, FloatToStr(Value), this);
    SetAsLargeIntValue(static_cast<int64_t>(r));
}

Variant TLargeintField::GetAsVariant() const {
    int64_t v;
    if (!GetValue(v)) return dbvar::Null();
    return Variant(v);
}

void TLargeintField::SetAsVariantValue(const Variant& Value) { SetWholeNumberVariant(Value); }

// ---------------------------------------------------------------- TFloatField

TFloatField::TFloatField(TComponent* AOwner) : TNumericField(AOwner) { SetDataType(ftFloat); }

std::string TFloatField::GetAsString() const {
    // Every digit the value needs, so that the text written back is the same number; a
    // precision of 7 or less marks a single-precision column (FLOAT).
    double v = 0;
    // A null field gives empty text.
    return GetData(&v) ? FloatToShortestStr(v, FormatSettings(), precision_ <= 7) : std::string();
}

// Display text and edit text are the same here; DisplayText is ignored.
std::string TFloatField::GetText(bool) const { return GetAsString(); }

void TFloatField::SetAsStringValue(const std::string& Value) {
    // Empty text clears the field; text TryStrToFloat rejects raises SInvalidFloatValue.
    if (Value.empty()) {
        Clear();
        return;
    }
    double v;
    if (!TryStrToFloat(Value, v)) FieldConvertError(dbtext::SInvalidFloatValue, Value, this);
    SetAsFloatValue(v);
}

int32_t TFloatField::GetAsInteger() const {
    // The stored double is rounded half away from zero, so 2.5 reads as 3. NaN or a result outside
    // int32 raises SInvalidIntegerValue with the rounded number, and null reads as 0 through
    // GetAsFloat.
    const double r = std::round(GetAsFloat());
    if (!FitsInt32(r)) FieldConvertError(dbtext::SInvalidIntegerValue, FloatToStr(r), this);
    return static_cast<int32_t>(r);
}

// Every int32 is exact as a double.
void TFloatField::SetAsIntegerValue(int32_t Value) { SetAsFloatValue(Value); }

int64_t TFloatField::GetAsLargeInt() const {
    const double r = std::round(GetAsFloat());
    if (!FitsInt64(r)) FieldConvertError(dbtext::SInvalidIntegerValue, FloatToStr(r), this);
    return static_cast<int64_t>(r);
}

// An int64 beyond 2^53 loses its low digits when cast to double.
void TFloatField::SetAsLargeIntValue(int64_t Value) { SetAsFloatValue(static_cast<double>(Value)); }

double TFloatField::GetAsFloat() const {
    double v = 0;
    return GetData(&v) ? v : 0;
}

void TFloatField::SetAsFloatValue(double Value) { SetData(&Value); }

Variant TFloatField::GetAsVariant() const {
    double v = 0;
    if (!GetData(&v)) return dbvar::Null();
    return Variant(v);
}

void TFloatField::SetAsVariantValue(const Variant& Value) {
    if (dbvar::IsNullish(Value))
        Clear();
    else
        SetAsFloatValue(dbvar::ToDouble(Value));
}

// ---------------------------------------------------------------- TBooleanField

TBooleanField::TBooleanField(TComponent* AOwner) : TField(AOwner) { SetDataType(ftBoolean); }

// The text splits at its first ';' into the true and false texts. "Yes;No" gives "Yes" and "No",
// "On" gives "On" and an empty false text, "a;b;c" gives "a" and "b;c", and empty text restores
// "True" and "False".
void TBooleanField::SetDisplayValues(const std::string& Value) {
    displayValues_ = Value;
    const size_t sep = Value.find(';');
    if (Value.empty()) {
        trueText_ = "True";
        falseText_ = "False";
    } else if (sep == std::string::npos) {
        trueText_ = Value;
        falseText_.clear();
    } else {
        trueText_ = Value.substr(0, sep);
        falseText_ = Value.substr(sep + 1);
    }
}

bool TBooleanField::GetAsBoolean() const {
    int16_t v = 0;
    // Null reads as false; any non-zero flag reads as true.
    return GetData(&v) && v != 0;
}

void TBooleanField::SetAsBooleanValue(bool Value) {
    // True is stored as -1 (all bits set) and false as 0.
    const int16_t v = Value ? int16_t{-1} : int16_t{0};
    SetData(&v);
}

std::string TBooleanField::GetAsString() const {
    int16_t v = 0;
    if (!GetData(&v)) return std::string();
    // Null reads as empty text, the same as false when the display values have no false part.
    return v != 0 ? trueText_ : falseText_;
}

void TBooleanField::SetAsStringValue(const std::string& Value) {
    // Empty text clears the field rather than setting false.
    if (Value.empty()) {
        Clear();
        return;
    }
    // Value matches a text when it equals that text's leading part, compared with
    // dbutil::SameName. With the default texts, "F" sets false and "Tr" sets true. An empty false
    // text never matches, since Value is longer.
    auto prefixOf = [&](const std::string& full) {
        return Value.size() <= full.size() && dbutil::SameName(Value, full.substr(0, Value.size()));
    };
    // The false text is tried first, so input that starts both texts sets false; input matching
    // neither raises SInvalidBoolValue.
    if (prefixOf(falseText_))
        SetAsBooleanValue(false);
    else if (prefixOf(trueText_))
        SetAsBooleanValue(true);
    else
        FieldConvertError(dbtext::SInvalidBoolValue, Value, this);
}

// True reads as 1 here, although it is stored as -1.
int32_t TBooleanField::GetAsInteger() const { return GetAsBoolean() ? 1 : 0; }
void TBooleanField::SetAsIntegerValue(int32_t Value) { SetAsBooleanValue(Value != 0); }

Variant TBooleanField::GetAsVariant() const {
    int16_t v = 0;
    // A null field gives a Null variant, not false.
    if (!GetData(&v)) return dbvar::Null();
    return Variant(v != 0);
}

void TBooleanField::SetAsVariantValue(const Variant& Value) {
    if (dbvar::IsNullish(Value))
        Clear();
    else
        SetAsBooleanValue(dbvar::ToBoolean(Value));
}

// ---------------------------------------------------------------- TDateTimeField

TDateTimeField::TDateTimeField(TComponent* AOwner) : TField(AOwner) { SetDataType(ftDateTime); }
TDateField::TDateField(TComponent* AOwner) : TDateTimeField(AOwner) { SetDataType(ftDate); }
TTimeField::TTimeField(TComponent* AOwner) : TDateTimeField(AOwner) { SetDataType(ftTime); }

// Datetime values take 8 bytes (a double of milliseconds), while date and time values take 4 (an
// int32 day count or millisecond count), matching the buffers GetValue and SetAsDateTimeValue pass
// to GetData and SetData.
int TDateTimeField::DataSize() const { return DataType() == ftDateTime ? 8 : 4; }

bool TDateTimeField::GetValue(TDateTime& Value) const {
    switch (DataType()) {
        // A date is stored as a day count; a time of 0 gives midnight of that day.
        case ftDate: {
            int32_t day = 0;
            if (!GetData(&day)) return false;
            Value = TimeStampToDateTime(TTimeStamp{0, day});
            return true;
        }
        // A time is stored as milliseconds since midnight, paired with DateDelta as the date part
        // so the result carries the time of day alone.
        case ftTime: {
            int32_t ms = 0;
            if (!GetData(&ms)) return false;
            Value = TimeStampToDateTime(TTimeStamp{ms, DateDelta});
            return true;
        }
        // A datetime is stored as a double of milliseconds and turned back through
        // MSecsToTimeStamp.
        default: {
            double ms = 0;
            if (!GetData(&ms)) return false;
            Value = TimeStampToDateTime(MSecsToTimeStamp(ms));
            return true;
        }
    }
}

TDateTime TDateTimeField::GetAsDateTime() const {
    TDateTime v = 0;
    // Null reads as 0.
    return GetValue(v) ? v : 0;
}

void TDateTimeField::SetAsDateTimeValue(TDateTime Value) {
    // Only the part the data type keeps is written: a date drops the time of day, a time drops the
    // date, and a datetime stores the whole stamp as milliseconds.
    const TTimeStamp ts = DateTimeToTimeStamp(Value);
    switch (DataType()) {
        case ftDate: {
            const int32_t day = ts.Date;
            SetData(&day);
            break;
        }
        case ftTime: {
            const int32_t ms = ts.Time;
            SetData(&ms);
            break;
        }
        default: {
            const double ms = TimeStampToMSecs(ts);
            SetData(&ms);
            break;
        }
    }
}

// Float access is the TDateTime number itself, with no conversion.
double TDateTimeField::GetAsFloat() const { return GetAsDateTime(); }
void TDateTimeField::SetAsFloatValue(double Value) { SetAsDateTimeValue(Value); }

std::string TDateTimeField::GetText(bool DisplayText) const {
    TDateTime v;
    if (!GetValue(v)) return std::string();
    // displayFormat_ applies only to display text and only when set. Otherwise, and always for
    // edit text, the type's default conversion is used, so GetAsString gives text that
    // SetAsStringValue parses back with the matching Try function.
    if (DisplayText && !displayFormat_.empty()) return FormatDateTime(displayFormat_, v);
    switch (DataType()) {
        case ftDate: return DateToStr(v);
        case ftTime: return TimeToStr(v);
        default: return DateTimeToStr(v);
    }
}

std::string TDateTimeField::GetAsString() const { return GetText(false); }

void TDateTimeField::SetAsStringValue(const std::string& Value) {
    // Empty text clears the field. Otherwise the parser is chosen by data type, and text it
    // rejects raises SInvalidDateValue before anything is stored.
    if (Value.empty()) {
        Clear();
        return;
    }
    TDateTime v = 0;
    bool ok;
    switch (DataType()) {
        case ftDate: ok = TryStrToDate(Value, v); break;
        case ftTime: ok = TryStrToTime(Value, v); break;
        default: ok = TryStrToDateTime(Value, v); break;
    }
    if (!ok) FieldConvertError(dbtext::SInvalidDateValue, Value, this);
    SetAsDateTimeValue(v);
}

Variant TDateTimeField::GetAsVariant() const {
    TDateTime v;
    // A null field gives a Null variant.
    if (!GetValue(v)) return dbvar::Null();
    return dbvar::FromDateTime(v);
}

void TDateTimeField::SetAsVariantValue(const Variant& Value) {
    // String variants go through the type's text parser, so a date field reads them as dates;
    // other kinds convert through dbvar::ToDateTime.
    if (dbvar::IsNullish(Value))
        Clear();
    else if (dbvar::KindOf(Value) == dbvar::Kind::String)
        SetAsStringValue(dbvar::ToString(Value));
    else
        SetAsDateTimeValue(dbvar::ToDateTime(Value));
}

// ---------------------------------------------------------------- TBlobField

TBlobField::TBlobField(TComponent* AOwner) : TField(AOwner) { SetDataType(ftBlob); }
// Memo fields use the blob storage and code, changing only the data type and the display text.
TMemoField::TMemoField(TComponent* AOwner) : TBlobField(AOwner) { SetDataType(ftMemo); }

void TBlobField::SetFieldType(TFieldType Value) {
    // Types that are not blob types are ignored, leaving the data type unchanged.
    if (IsBlobType(Value)) SetDataType(Value);
}

void TBlobField::CheckTypeSize(int Value) {
    // Only a negative size is refused; any size from 0 up is accepted.
    if (Value < 0) DatabaseErrorFmt(dbtext::SFieldSizeMismatch, {DisplayName(), "0..", std::to_string(Value)});
}

namespace {
std::unique_ptr<TStream> OpenBlob(const TBlobField* field, TBlobStreamMode mode) {
    // A field without a dataset raises SDataSetMissing. The const_cast lets const getters open
    // streams, since CreateBlobStream takes a non-const field.
    if (field->DataSet() == nullptr) DatabaseErrorFmt(dbtext::SDataSetMissing, {field->DisplayName()});
    return field->DataSet()->CreateBlobStream(const_cast<TBlobField*>(field), mode);
}
}  // namespace

std::string TBlobField::GetAsString() const {
    std::unique_ptr<TStream> stream = OpenBlob(this, bmRead);
    // When no stream can be opened, the value reads as empty text.
    if (!stream) return std::string();
    // One read of the whole value: a dataset's blob stream may fetch the value anew for
    // every read.
    std::string value(static_cast<size_t>(std::max<int64_t>(stream->Size(), 0)), '\0');
    // The buffer above is sized from Size(), with a negative size taken as 0, and reading starts
    // at position 0.
    stream->Seek(0, soBeginning);
    // Read can return fewer bytes than Size() reported, so the string shrinks to the count
    // actually read.
    value.resize(stream->Read(value.data(), value.size()));
    return value;
}

void TBlobField::SetAsStringValue(const std::string& Value) {
    // Attached to a dataset, the field can be written only in one of dsWriteModes; otherwise
    // SNotEditing is raised. An empty Value writes no bytes but still marks the field modified.
    if (DataSet() != nullptr && !dsWriteModes.Contains(DataSet()->State()))
        DatabaseError(dbtext::SNotEditing, DataSet());
    std::unique_ptr<TStream> stream = OpenBlob(this, bmWrite);
    if (!stream) return;
    if (!Value.empty()) stream->WriteBuffer(Value.data(), Value.size());
    modified_ = true;
}

void TBlobField::Clear() {
    // NULL, not the empty value: the two are different values of a blob column.
    if (DataSet() != nullptr && !dsWriteModes.Contains(DataSet()->State()))
        DatabaseError(dbtext::SNotEditing, DataSet());
    // SetStringData(nullptr) stores null, and modified_ records the change as a write does.
    SetStringData(nullptr);
    modified_ = true;
}

int TBlobField::BlobSize() const {
    std::unique_ptr<TStream> stream = OpenBlob(this, bmRead);
    // When no stream can be opened, the size is 0; otherwise the stream's size is narrowed to int.
    return stream ? static_cast<int>(stream->Size()) : 0;
}

// The source is read from its start in 4096-byte chunks until Read returns 0, then stored with one
// SetAsStringValue call, so the edit-state check and the blob write happen once.
void TBlobField::LoadFromStream(TStream& Stream) {
    std::string value;
    char chunk[4096];
    Stream.Seek(0, soBeginning);
    for (;;) {
        const size_t n = Stream.Read(chunk, sizeof chunk);
        if (n == 0) break;
        value.append(chunk, n);
    }
    SetAsStringValue(value);
}

void TBlobField::SaveToStream(TStream& Stream) const {
    // The value is written at the target stream's current position; an empty value writes nothing.
    const std::string value = GetAsString();
    if (!value.empty()) Stream.WriteBuffer(value.data(), value.size());
}

std::string TBlobField::GetText(bool DisplayText) const {
    // Display text is a placeholder, lower case when null and upper case when a value is held;
    // edit text is the content itself.
    if (DisplayText) return IsNull() ? "(blob)" : "(BLOB)";
    return GetAsString();
}

std::string TMemoField::GetText(bool DisplayText) const {
    // These are the same placeholders as blobs but with "memo", so a grid can show null apart from
    // filled memos.
    if (DisplayText) return IsNull() ? "(memo)" : "(MEMO)";
    return GetAsString();
}

Variant TBlobField::GetAsVariant() const {
    // IsNull is checked first so a null blob reads as a Null variant while an empty but non-null
    // blob reads as an empty string variant.
    if (IsNull()) return dbvar::Null();
    return Variant(GetAsString());
}

void TBlobField::SetAsVariantValue(const Variant& Value) {
    if (dbvar::IsNullish(Value))
        Clear();
    else
        SetAsStringValue(dbvar::ToString(Value));
}

// ---------------------------------------------------------------- TVariantField

TVariantField::TVariantField(TComponent* AOwner) : TField(AOwner) { SetDataType(ftVariant); }

Variant TVariantField::GetAsVariant() const {
    Variant v;
    // A null field gives dbvar::Null rather than a default-constructed Variant.
    if (!GetData(&v)) return dbvar::Null();
    return v;
}

void TVariantField::SetAsVariantValue(const Variant& Value) {
    // Nullish variants are stored as null through SetData(nullptr), not as the variant itself.
    if (dbvar::IsNullish(Value))
        SetData(nullptr);
    else
        SetData(&Value);
}

std::string TVariantField::GetAsString() const {
    // Every typed getter reads through GetAsVariant and maps a nullish value to empty text, 0,
    // false or a zero date.
    const Variant v = GetAsVariant();
    return dbvar::IsNullish(v) ? std::string() : dbvar::ToString(v);
}
void TVariantField::SetAsStringValue(const std::string& Value) { SetAsVariantValue(Variant(Value)); }
int32_t TVariantField::GetAsInteger() const {
    // The value is read as int64 and then checked against the int32 range, like the other fields'
    // narrowing reads.
    const int64_t v = GetAsLargeInt();
    if (!FitsInt32(v)) FieldConvertError(dbtext::SInvalidIntegerValue, IntToStr(v), this);
    return static_cast<int32_t>(v);
}
void TVariantField::SetAsIntegerValue(int32_t Value) { SetAsVariantValue(Variant(Value)); }
int64_t TVariantField::GetAsLargeInt() const {
    const Variant v = GetAsVariant();
    return dbvar::IsNullish(v) ? 0 : dbvar::ToInt64(v);
}
void TVariantField::SetAsLargeIntValue(int64_t Value) { SetAsVariantValue(Variant(Value)); }
double TVariantField::GetAsFloat() const {
    const Variant v = GetAsVariant();
    return dbvar::IsNullish(v) ? 0 : dbvar::ToDouble(v);
}
void TVariantField::SetAsFloatValue(double Value) { SetAsVariantValue(Variant(Value)); }
bool TVariantField::GetAsBoolean() const {
    const Variant v = GetAsVariant();
    return !dbvar::IsNullish(v) && dbvar::ToBoolean(v);
}
void TVariantField::SetAsBooleanValue(bool Value) { SetAsVariantValue(Variant(Value)); }
TDateTime TVariantField::GetAsDateTime() const {
    const Variant v = GetAsVariant();
    return dbvar::IsNullish(v) ? 0 : dbvar::ToDateTime(v);
}
void TVariantField::SetAsDateTimeValue(TDateTime Value) { SetAsVariantValue(dbvar::FromDateTime(Value)); }

// ---------------------------------------------------------------- classes by type

TFieldClass DefaultFieldClass(TFieldType FieldType) {
    // Each field type maps to the factory of its field class. Several types share one class, such
    // as ftCurrency with TFloatField and ftGuid with TStringField, and any type not listed gives
    // nullptr.
    switch (FieldType) {
        case ftString:
        case ftFixedChar:
        case ftWideString:
        case ftFixedWideChar:
        case ftOraInterval:
        case ftGuid:
            return &CreateFieldOfClass<TStringField>;
        case ftSmallint: return &CreateFieldOfClass<TSmallintField>;
        case ftInteger: return &CreateFieldOfClass<TIntegerField>;
        case ftWord: return &CreateFieldOfClass<TWordField>;
        case ftAutoInc: return &CreateFieldOfClass<TAutoIncField>;
        case ftLargeint: return &CreateFieldOfClass<TLargeintField>;
        case ftBoolean: return &CreateFieldOfClass<TBooleanField>;
        case ftFloat:
        case ftCurrency:
            return &CreateFieldOfClass<TFloatField>;
        case ftBCD: return &CreateFieldOfClass<TBCDField>;
        case ftFMTBcd: return &CreateFieldOfClass<TFMTBCDField>;
        case ftDate: return &CreateFieldOfClass<TDateField>;
        case ftTime: return &CreateFieldOfClass<TTimeField>;
        case ftDateTime:
        case ftTimeStamp:
        case ftOraTimeStamp:
            return &CreateFieldOfClass<TDateTimeField>;
        case ftMemo:
        case ftOraClob:
        case ftWideMemo:
        case ftFmtMemo:
            return &CreateFieldOfClass<TMemoField>;
        case ftBlob:
        case ftGraphic:
        case ftParadoxOle:
        case ftDBaseOle:
        case ftTypedBinary:
        case ftOraBlob:
        case ftBytes:
        case ftVarBytes:
            return &CreateFieldOfClass<TBlobField>;
        case ftVariant: return &CreateFieldOfClass<TVariantField>;
        default: return nullptr;
    }
}

}  // namespace velmysql
