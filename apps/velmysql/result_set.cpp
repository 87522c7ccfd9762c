/*
 * Keeps result rows in ResultSet's packed byte block and prints them as aligned tables,
 * tab-separated or comma-separated text. AddRow records where each row starts, then appends each
 * value's length tag and bytes. Row decodes those tags back into views into the block, and a later
 * AddRow may invalidate those views. Each printer fetches rows one at a time through Row, asks
 * StopTest before each row, and escapes values in its own way.
 */
#include "result_set.h"

#include "terminal_text.h"

#include <algorithm>
#include <cstdint>

namespace velmysql::shell {

namespace {

constexpr const char* kNull = "NULL";

// What a table cell shows: control characters and bytes that are no characters escaped,
// so no value can steer the terminal.
std::string CellText(std::string_view text) { return termtext::Shown(text); }

// Width counts display columns of the terminal's character set, not bytes.
std::size_t Width(const std::string& shown) { return static_cast<std::size_t>(termtext::DisplayWidth(shown)); }

void Rule(std::ostream& out, const std::vector<std::size_t>& widths) {
    out << '+';
    // Two more dashes than the width, for the blank on each side that Cell writes.
    for (std::size_t w : widths) out << std::string(w + 2, '-') << '+';
    out << '\n';
}

void Cell(std::ostream& out, const std::string& text, std::size_t width, bool right) {
    // When the text is wider than the column, pad is zero rather than wrapping around.
    const std::size_t pad = width - std::min(width, Width(text));
    out << ' ';
    if (right) out << std::string(pad, ' ') << text;
    else out << text << std::string(pad, ' ');
    out << " |";
}

// Backslash itself is escaped, so every backslash in the output begins an escape.
void TabField(std::ostream& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
            case '\\': out << "\\\\"; break;
            case '\t': out << "\\t"; break;
            case '\n': out << "\\n"; break;
            case '\r': out << "\\r"; break;
            case '\0': out << "\\0"; break;
            default: out << c;
        }
    }
}

void CsvField(std::ostream& out, std::string_view text) {
    // A non-empty text without comma, quote, CR or LF is written bare. Otherwise quotes are
    // doubled: a"b is written as "a""b".
    if (!text.empty() && text.find_first_of(",\"\r\n") == std::string_view::npos) {
        out << text;
        return;
    }
    // An empty text is quoted so that it differs from NULL.
    out << '"';
    for (char c : text) {
        if (c == '"') out << '"';
        out << c;
    }
    out << '"';
}

}  // namespace

void ResultSet::AddValue(ResultValue value) {
    // Tag is length plus one, 0 for NULL, so an empty text (tag 1) differs from NULL. Groups go
    // low first, with the high bit marking more to come: a length of 200 gives tag 201, written as
    // 0xC9 0x01.
    std::uint64_t tag = value ? value->size() + 1 : 0;
    do {
        const unsigned char group = tag & 0x7F;
        tag >>= 7;
        data_ += static_cast<char>(tag != 0 ? group | 0x80 : group);
    } while (tag != 0);
    if (value) data_.append(*value);
}

void ResultSet::AddRow(const char* const* values, const unsigned long* lengths) {
    // The row's start is recorded before its values, so RowCount is the number of recorded starts.
    rowStart_.push_back(data_.size());
    // Reads exactly one entry per column from both arrays, so each must have that many.
    for (std::size_t c = 0; c < columns.size(); ++c)
        AddValue(values[c] == nullptr ? ResultValue() : ResultValue(std::string_view(values[c], lengths[c])));
}

void ResultSet::AddRow(const std::vector<ResultValue>& values) {
    rowStart_.push_back(data_.size());
    // Missing values are stored as NULL; values beyond the column count are ignored.
    for (std::size_t c = 0; c < columns.size(); ++c) AddValue(c < values.size() ? values[c] : ResultValue());
}

void ResultSet::Row(std::size_t r, std::vector<ResultValue>& values) const {
    values.clear();
    // at() raises out_of_range for a row number past the end.
    std::size_t at = rowStart_.at(r);
    for (std::size_t c = 0; c < columns.size(); ++c) {
        std::uint64_t tag = 0;
        for (int shift = 0;; shift += 7) {
            const unsigned char group = static_cast<unsigned char>(data_[at++]);
            tag |= static_cast<std::uint64_t>(group & 0x7F) << shift;
            if ((group & 0x80) == 0) break;
        }
        // Tag 0 decodes to NULL; any other tag is followed by tag minus one bytes.
        if (tag == 0) {
            values.emplace_back();
        } else {
            values.emplace_back(std::string_view(data_).substr(at, tag - 1));
            at += tag - 1;
        }
    }
}

void PrintTable(std::ostream& out, const ResultSet& result, const StopTest& stop) {
    const std::size_t n = result.columns.size();
    std::vector<std::string> header(n);
    std::vector<std::size_t> widths(n);
    for (std::size_t c = 0; c < n; ++c) {
        header[c] = CellText(result.columns[c].name);
        widths[c] = Width(header[c]);
    }
    // Each row's cells are made once for measuring and once for printing: rows can be many,
    // and keeping every escaped copy would double the memory of a large result.
    std::vector<ResultValue> row;
    for (std::size_t r = 0; r < result.RowCount(); ++r) {
        result.Row(r, row);
        for (std::size_t c = 0; c < n; ++c)
            widths[c] = std::max(widths[c], row[c] ? Width(CellText(*row[c])) : std::size_t{4});
    }
    Rule(out, widths);
    out << '|';
    for (std::size_t c = 0; c < n; ++c) Cell(out, header[c], widths[c], false);
    out << '\n';
    Rule(out, widths);
    // Stop is asked before each row. The closing rule is still drawn when printing stops early.
    for (std::size_t r = 0; r < result.RowCount() && !(stop && stop()); ++r) {
        result.Row(r, row);
        out << '|';
        for (std::size_t c = 0; c < n; ++c)
            Cell(out, row[c] ? CellText(*row[c]) : std::string(kNull), widths[c], result.columns[c].numeric);
        out << '\n';
    }
    Rule(out, widths);
}

namespace {

// Values separated by Separator, each record ended by LineEnd, the header first; Field
// writes one value (NULL included).
template <class WriteField>
void PrintDelimited(std::ostream& out, const ResultSet& result, const StopTest& stop, char separator,
                    const char* lineEnd, WriteField field) {
    for (std::size_t c = 0; c < result.columns.size(); ++c) {
        if (c > 0) out << separator;
        // Header names go through the same writer as values, so they are escaped or quoted alike.
        field(out, ResultValue(result.columns[c].name));
    }
    out << lineEnd;
    std::vector<ResultValue> row;
    for (std::size_t r = 0; r < result.RowCount() && !(stop && stop()); ++r) {
        result.Row(r, row);
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (c > 0) out << separator;
            field(out, row[c]);
        }
        out << lineEnd;
    }
}

}  // namespace

void PrintTabbed(std::ostream& out, const ResultSet& result, const StopTest& stop) {
    PrintDelimited(out, result, stop, '\t', "\n", [](std::ostream& o, const ResultValue& v) {
        if (v) TabField(o, *v);
        else o << kNull;
    });
}

void PrintCsv(std::ostream& out, const ResultSet& result, const StopTest& stop) {
    PrintDelimited(out, result, stop, ',', "\r\n", [](std::ostream& o, const ResultValue& v) {
        // NULL writes nothing here, while CsvField quotes an empty text, so the two differ in the
        // output.
        if (v) CsvField(o, *v);
    });
}

bool PrintResult(std::ostream& out, const ResultSet& result, OutputFormat format, const StopTest& stop) {
    switch (format) {
        case OutputFormat::Table: PrintTable(out, result, stop); break;
        case OutputFormat::Tab: PrintTabbed(out, result, stop); break;
        case OutputFormat::Csv: PrintCsv(out, result, stop); break;
    }
    // Stop is asked once more after printing, and false is answered when it is now true.
    return !(stop && stop());
}

}  // namespace velmysql::shell
