#include "velmysql/dataset/mysql_time_fields.h"

#include <cmath>

#include "velmysql/db/db_error.h"
#include "velmysql/rtl/datetext.h"
#include "velmysql/rtl/datetime.h"

namespace velmysql {

namespace {

constexpr const char* kNotAMoment = "'%s' of field '%s' is no moment of the calendar or the clock; read it as text";

// Old servers write TIMESTAMP as fourteen digits: "20240102100000".
std::optional<TTemporalParts> ParseOldTimestamp(const std::string& text) {
    if (text.size() != 14 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    const std::string dashed = text.substr(0, 4) + "-" + text.substr(4, 2) + "-" + text.substr(6, 2) + " " +
                               text.substr(8, 2) + ":" + text.substr(10, 2) + ":" + text.substr(12, 2);
    return ParseTemporalText(dashed, TTemporalKind::DateTime);
}

TTemporalParts PartsOfMoment(TDateTime value, TTemporalKind kind) {
    // One rounding to whole milliseconds for the date and the clock, so that a value a
    // hair before midnight does not keep its day and lose its time.
    const TTimeStamp stamp = DateTimeToTimeStamp(value);
    TTemporalParts parts;
    if (kind != TTemporalKind::Time) DecodeDate(TimeStampToDateTime(TTimeStamp{0, stamp.Date}), parts.Year, parts.Month, parts.Day);
    if (kind != TTemporalKind::Date) {
        int ms = stamp.Time;
        parts.Hours = ms / 3600000;
        ms %= 3600000;
        parts.Minute = ms / 60000;
        ms %= 60000;
        parts.Second = ms / 1000;
        parts.Micro = (ms % 1000) * 1000;
        // Values without a fraction stay without one.
        parts.FractionDigits = parts.Micro != 0 ? 3 : 0;
    }
    return parts;
}

}  // namespace

template <class Base, TTemporalKind Kind>
std::string TMySQLTemporalField<Base, Kind>::GetAsString() const {
    std::string text;
    return this->GetStringData(text) ? text : std::string();
}

template <class Base, TTemporalKind Kind>
void TMySQLTemporalField<Base, Kind>::StoreParts(const TTemporalParts& Parts) {
    const std::string text = TemporalText(Parts, Kind);
    this->SetStringData(&text);
}

template <class Base, TTemporalKind Kind>
void TMySQLTemporalField<Base, Kind>::SetAsStringValue(const std::string& Value) {
    if (Value.empty()) {
        this->Clear();
        return;
    }
    if (const std::optional<TTemporalParts> parts = ParseTemporalText(Value, Kind)) {
        StoreParts(*parts);
        return;
    }
    // The user's own way of writing a date or a time of day.
    TDateTime moment = 0;
    bool ok = false;
    switch (Kind) {
        case TTemporalKind::Date: ok = TryStrToDate(Value, moment); break;
        case TTemporalKind::Time: ok = TryStrToTime(Value, moment); break;
        case TTemporalKind::DateTime: ok = TryStrToDateTime(Value, moment); break;
    }
    if (!ok) FieldConvertError(dbtext::SInvalidDateValue, Value, this);
    SetAsDateTimeValue(moment);
}

template <class Base, TTemporalKind Kind>
TDateTime TMySQLTemporalField<Base, Kind>::ToDateTime(const std::string& Text) const {
    std::optional<TTemporalParts> parts = ParseTemporalText(Text, Kind);
    if (!parts && Kind == TTemporalKind::DateTime) parts = ParseOldTimestamp(Text);
    if (!parts) FieldConvertError(dbtext::SInvalidDateValue, Text, this);
    const TTemporalParts& p = *parts;
    const double clock = (p.Hours * 3600.0 + p.Minute * 60.0 + p.Second + p.Micro / 1e6) / SecsPerDay;
    if (Kind == TTemporalKind::Time) {
        if (p.Negative || p.Hours >= 24) FieldConvertError(kNotAMoment, Text, this);
        return clock;
    }
    // "0000-00-00" is the old schemas' "no date": it converts to zero, as no value does.
    if (p.Year == 0 && p.Month == 0 && p.Day == 0 && p.Hours == 0 && p.Minute == 0 && p.Second == 0 && p.Micro == 0)
        return 0;
    TDateTime date = 0;
    if (p.HasZeroDatePart() || !TryEncodeDate(p.Year, p.Month, p.Day, date)) FieldConvertError(kNotAMoment, Text, this);
    return Kind == TTemporalKind::Date ? date : (date >= 0 ? date + clock : date - clock);
}

template <class Base, TTemporalKind Kind>
TDateTime TMySQLTemporalField<Base, Kind>::GetAsDateTime() const {
    std::string text;
    if (!this->GetStringData(text)) return 0;
    return ToDateTime(text);
}

template <class Base, TTemporalKind Kind>
void TMySQLTemporalField<Base, Kind>::SetAsDateTimeValue(TDateTime Value) {
    if (Kind == TTemporalKind::Time) Value = std::fabs(Value - std::trunc(Value));
    StoreParts(PartsOfMoment(Value, Kind));
}

template <class Base, TTemporalKind Kind>
Variant TMySQLTemporalField<Base, Kind>::GetAsVariant() const {
    std::string text;
    if (!this->GetStringData(text)) return Variant::Null();
    // A moment the date-time type holds to the millisecond travels as one; anything
    // else (a zero part, a negative or long time, microseconds) as the exact text.
    const std::optional<TTemporalParts> p = ParseTemporalText(text, Kind);
    const bool moment = p && p->Micro % 1000 == 0 &&
                        (Kind == TTemporalKind::Time ? !p->Negative && p->Hours < 24 : !p->HasZeroDatePart());
    if (!moment) return Variant(text);
    return Variant::FromDateTime(ToDateTime(text));
}

template <class Base, TTemporalKind Kind>
void TMySQLTemporalField<Base, Kind>::SetAsVariantValue(const Variant& Value) {
    if (Value.IsClear())
        this->Clear();
    else if (Value.VarType() == varString)
        SetAsStringValue(Value.ToString());
    else
        SetAsDateTimeValue(Value.ToDateTime());
}

template <class Base, TTemporalKind Kind>
std::string TMySQLTemporalField<Base, Kind>::GetText(bool DisplayText) const {
    std::string text;
    if (!this->GetStringData(text)) return std::string();
    if (DisplayText && !this->DisplayFormat().empty()) {
        // A display format needs a moment; a value that is none shows its text.
        try {
            return FormatDateTime(this->DisplayFormat(), ToDateTime(text));
        } catch (const EConvertError&) {
        }
    }
    return text;
}

template class TMySQLTemporalField<TDateField, TTemporalKind::Date>;
template class TMySQLTemporalField<TTimeField, TTemporalKind::Time>;
template class TMySQLTemporalField<TDateTimeField, TTemporalKind::DateTime>;

}  // namespace velmysql
