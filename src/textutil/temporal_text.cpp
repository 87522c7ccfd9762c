/*
 * Parses and formats the text forms of date, datetime and time values to and from TTemporalParts.
 * ParseTemporalText trims blanks and moves a Reader cursor through the text, using ReadDate and
 * ReadClockRest as the kind requires. Any character left over makes it return nullopt, so it never
 * yields parts for a partial match. TemporalText writes the parts back as zero-padded fields, with
 * a space between date and clock, and cuts the fraction to the number of digits that were parsed.
 */
#include "velmysql/textutil/temporal_text.h"

#include <cstdio>

#include "velmysql/rtl/datetime.h"

namespace velmysql {

namespace {

// The largest hour count a time value may have. With days, "34 22:00:00" gives 34*24+22 = 838
// hours, which is still accepted.
constexpr int kMaxTimeHours = 838;

// A cursor over the text that reads runs of digits.
struct Reader {
    std::string_view text;
    // Index of the next unread character. It only moves forward, and a failed Take leaves it where
    // it was.
    size_t at = 0;

    bool AtEnd() const { return at == text.size(); }
    // Consumes c only when it is the next character, so callers can try optional separators such
    // as ' ' and then 'T' in turn.
    bool Take(char c) {
        if (at < text.size() && text[at] == c) {
            ++at;
            return true;
        }
        return false;
    }
    // Between Min and Max digits; -1 when there are fewer than Min or the value would
    // not fit.
    int Digits(size_t Min, size_t Max, size_t* Count = nullptr) {
        // Stops at the first non-digit or after Max digits, so "123" read with Max 2 yields 12 and
        // leaves "3" for the next read. With at most six digits the value stays far inside int.
        size_t n = 0;
        int value = 0;
        while (at < text.size() && n < Max && text[at] >= '0' && text[at] <= '9') {
            value = value * 10 + (text[at] - '0');
            ++at;
            ++n;
        }
        if (Count != nullptr) *Count = n;
        // With no digit at the cursor n is 0, so any Min of 1 or more gives -1, and Count still
        // reports 0.
        return n < Min ? -1 : value;
    }
};

// Strips spaces, tabs, CR and LF from the ends only. Blanks inside are left for the parser, where
// a space separates date from clock or days from hours. An all-blank text becomes empty and then
// fails on its first Digits call.
std::string_view TrimBlanks(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// The year needs exactly four digits, while month and day take one or two each, so a month written
// as "2" is accepted. Month 0 and day 0 pass the range checks.
bool ReadDate(Reader& r, TTemporalParts& p) {
    p.Year = r.Digits(4, 4);
    if (p.Year < 0 || !r.Take('-')) return false;
    p.Month = r.Digits(1, 2);
    if (p.Month < 0 || p.Month > 12 || !r.Take('-')) return false;
    p.Day = r.Digits(1, 2);
    // A zero month or day is the server's "unknown"; otherwise the day must exist.
    if (p.Day < 0 || p.Day > 31) return false;
    // Year 0 is looked up as 2000, so a zero year gets the day limit DaysInMonth gives for 2000. A
    // zero month or day skips the lookup entirely.
    return p.Month == 0 || p.Day == 0 || p.Day <= DaysInMonth(p.Year == 0 ? 2000 : p.Year, p.Month);
}

// ":MM[:SS[.ffffff]]" after the hours.
bool ReadClockRest(Reader& r, TTemporalParts& p) {
    // Minutes are required; seconds and the fraction are optional, so "10:5" parses with Second
    // left as the parts' default.
    if (!r.Take(':')) return false;
    p.Minute = r.Digits(1, 2);
    if (p.Minute < 0 || p.Minute > 59) return false;
    if (r.Take(':')) {
        p.Second = r.Digits(1, 2);
        if (p.Second < 0 || p.Second > 59) return false;
        if (r.Take('.')) {
            size_t count = 0;
            // At most six fraction digits are read. A seventh stays unread and then fails the
            // final AtEnd check.
            const int fraction = r.Digits(1, 6, &count);
            if (fraction < 0) return false;
            p.FractionDigits = static_cast<int>(count);
            p.Micro = fraction;
            // Scales the fraction to microseconds. ".5" gives count 1 and fraction 5, multiplied
            // by 10 five times, so Micro is 500000 and FractionDigits 1 lets TemporalText print
            // ".5" again.
            for (size_t i = count; i < 6; ++i) p.Micro *= 10;
        }
    }
    return true;
}

}  // namespace

std::optional<TTemporalParts> ParseTemporalText(std::string_view Text, TTemporalKind Kind) {
    Reader r{TrimBlanks(Text)};
    TTemporalParts p;
    switch (Kind) {
        case TTemporalKind::Date:
            if (!ReadDate(r, p)) return std::nullopt;
            break;
        case TTemporalKind::DateTime:
            if (!ReadDate(r, p)) return std::nullopt;
            // A datetime may end right after the date. When a ' ' or 'T' follows, hours from 0 to
            // 23 and at least the minutes must come next.
            if (r.Take(' ') || r.Take('T')) {
                p.Hours = r.Digits(1, 2);
                if (p.Hours < 0 || p.Hours > 23 || !ReadClockRest(r, p)) return std::nullopt;
            }
            break;
        case TTemporalKind::Time: {
            // A time may start with '-'. The first number has up to four digits and is the hours,
            // or the days when a space follows it.
            p.Negative = r.Take('-');
            int first = r.Digits(1, 4);
            if (first < 0) return std::nullopt;
            if (r.Take(' ')) {
                // "D HH:MM:SS": days before the hours.
                const int hours = r.Digits(1, 2);
                if (hours < 0 || hours > 23) return std::nullopt;
                // Days become hours: "1 02:30" gives first 1 and hours 2, so 1*24+2 = 26 hours.
                first = first * 24 + hours;
            }
            p.Hours = first;
            if (!ReadClockRest(r, p)) return std::nullopt;
            // Any hour count above 838 is refused, whether it was written directly or came from
            // days.
            const bool beyond = p.Hours > kMaxTimeHours ||
                                (p.Hours == kMaxTimeHours && (p.Minute > 59 || p.Second > 59));
            if (beyond) return std::nullopt;
            break;
        }
    }
    // Text left after a valid prefix, such as a seventh fraction digit, makes the whole parse
    // fail.
    if (!r.AtEnd()) return std::nullopt;
    return p;
}

// Fills a 48-byte stack buffer. The fields are printed as they are, with no range checks; Date
// returns after "YYYY-MM-DD", and DateTime adds a space before the clock.
std::string TemporalText(const TTemporalParts& Parts, TTemporalKind Kind) {
    char out[48];
    int n = 0;
    if (Kind != TTemporalKind::Time) {
        n = std::snprintf(out, sizeof out, "%04d-%02d-%02d", Parts.Year, Parts.Month, Parts.Day);
        if (Kind == TTemporalKind::Date) return std::string(out, static_cast<size_t>(n));
        // Overwrites the terminator that snprintf wrote. The result is built by length, so it
        // needs no terminator.
        out[n++] = ' ';
    } else if (Parts.Negative) {
        out[n++] = '-';
    }
    n += std::snprintf(out + n, sizeof out - static_cast<size_t>(n), "%02d:%02d:%02d", Parts.Hours, Parts.Minute,
                       Parts.Second);
    if (Parts.FractionDigits > 0) {
        char fraction[8];
        // Micro is printed as six digits and only the first FractionDigits of them are copied.
        // Micro 500000 with 1 digit gives ".5", and Micro 120 with 6 gives ".000120".
        std::snprintf(fraction, sizeof fraction, "%06d", Parts.Micro);
        out[n++] = '.';
        for (int i = 0; i < Parts.FractionDigits && i < 6; ++i) out[n++] = fraction[i];
    }
    return std::string(out, static_cast<size_t>(n));
}

}  // namespace velmysql
