#pragma once
// DATE, DATETIME/TIMESTAMP and TIME values as the server writes them, read into their
// parts and written back digit for digit: a date whose month or day is zero, a negative
// time, 838 hours and six digits of fraction all survive the trip.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmysql {

enum class TTemporalKind { Date, DateTime, Time };

struct TTemporalParts {
    bool Negative = false;  // TIME only
    int Year = 0, Month = 0, Day = 0;
    int Hours = 0;  // TIME: 0..838
    int Minute = 0, Second = 0;
    int Micro = 0;
    int FractionDigits = 0;  // as written, 0..6

    // Year, month or day zero: no moment of the calendar.
    bool HasZeroDatePart() const { return Year == 0 || Month == 0 || Day == 0; }
};

// Reads a value of the kind:
//   Date      YYYY-MM-DD
//   DateTime  YYYY-MM-DD[( |T)HH:MM[:SS[.ffffff]]]
//   Time      [-][D ]H..:MM[:SS[.ffffff]], at most 838:59:59.999999 either way
// Blanks around the value are ignored; months 0..12, days 0..31 (a zero is the server's
// "unknown" part), hours 0..23 in a date-time, minutes and seconds 0..59, at most six
// digits of fraction. nullopt for anything else.
std::optional<TTemporalParts> ParseTemporalText(std::string_view Text, TTemporalKind Kind);

// The server's own form: "2024-01-02", "2024-01-02 10:00:00.5", "-838:59:59"; the fraction
// with as many digits as FractionDigits.
std::string TemporalText(const TTemporalParts& Parts, TTemporalKind Kind);

}  // namespace velmysql
