#include "result_set.h"

#include <algorithm>

namespace velmysql::shell {

namespace {

constexpr const char* kNull = "NULL";

// The bytes of a UTF-8 sequence that starts with Lead; 1 for a byte that cannot start one.
std::size_t SequenceLength(unsigned char lead) {
    if (lead < 0xC2) return 1;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    if (lead < 0xF5) return 4;
    return 1;
}

bool ValidSequence(std::string_view text, std::size_t at, std::size_t length) {
    if (at + length > text.size()) return false;
    for (std::size_t i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return false;
    return true;
}

// Control characters and invalid UTF-8 become visible escapes in a table cell.
std::string CellText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else if (c == 0) out += "\\0";
        else if (c < 0x20 || c == 0x7F) {
            static const char hex[] = "0123456789abcdef";
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            const std::size_t length = SequenceLength(c);
            if (length > 1 && ValidSequence(text, i, length)) {
                out.append(text.substr(i, length));
                i += length;
                continue;
            }
            out += '?';
        }
        ++i;
    }
    return out;
}

void Rule(std::ostream& out, const std::vector<std::size_t>& widths) {
    out << '+';
    for (std::size_t w : widths) out << std::string(w + 2, '-') << '+';
    out << '\n';
}

void Cell(std::ostream& out, const std::string& text, std::size_t width, bool right) {
    const std::size_t pad = width - std::min(width, DisplayWidth(text));
    out << ' ';
    if (right) out << std::string(pad, ' ') << text;
    else out << text << std::string(pad, ' ');
    out << " |";
}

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

std::size_t DisplayWidth(std::string_view text) {
    std::size_t width = 0;
    for (std::size_t i = 0; i < text.size(); ++width) {
        const std::size_t length = SequenceLength(static_cast<unsigned char>(text[i]));
        i += length > 1 && ValidSequence(text, i, length) ? length : 1;
    }
    return width;
}

void PrintTable(std::ostream& out, const ResultSet& result) {
    const std::size_t n = result.columns.size();
    std::vector<std::string> header(n);
    std::vector<std::size_t> widths(n);
    for (std::size_t c = 0; c < n; ++c) {
        header[c] = CellText(result.columns[c].name);
        widths[c] = DisplayWidth(header[c]);
    }
    // Each row's cells are made once for measuring and once for printing: rows can be many,
    // and keeping every escaped copy would double the memory of a large result.
    for (const auto& row : result.rows)
        for (std::size_t c = 0; c < n && c < row.size(); ++c)
            widths[c] = std::max(widths[c], row[c] ? DisplayWidth(CellText(*row[c])) : std::size_t{4});
    Rule(out, widths);
    out << '|';
    for (std::size_t c = 0; c < n; ++c) Cell(out, header[c], widths[c], false);
    out << '\n';
    Rule(out, widths);
    for (const auto& row : result.rows) {
        out << '|';
        for (std::size_t c = 0; c < n; ++c) {
            const ResultValue& v = c < row.size() ? row[c] : ResultValue();
            Cell(out, v ? CellText(*v) : std::string(kNull), widths[c], result.columns[c].numeric);
        }
        out << '\n';
    }
    Rule(out, widths);
}

void PrintTabbed(std::ostream& out, const ResultSet& result) {
    for (std::size_t c = 0; c < result.columns.size(); ++c) {
        if (c > 0) out << '\t';
        TabField(out, result.columns[c].name);
    }
    out << '\n';
    for (const auto& row : result.rows) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (c > 0) out << '\t';
            if (row[c]) TabField(out, *row[c]);
            else out << kNull;
        }
        out << '\n';
    }
}

void PrintCsv(std::ostream& out, const ResultSet& result) {
    for (std::size_t c = 0; c < result.columns.size(); ++c) {
        if (c > 0) out << ',';
        CsvField(out, result.columns[c].name);
    }
    out << "\r\n";
    for (const auto& row : result.rows) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (c > 0) out << ',';
            if (row[c]) CsvField(out, *row[c]);
        }
        out << "\r\n";
    }
}

void PrintResult(std::ostream& out, const ResultSet& result, OutputFormat format) {
    switch (format) {
        case OutputFormat::Table: PrintTable(out, result); break;
        case OutputFormat::Tab: PrintTabbed(out, result); break;
        case OutputFormat::Csv: PrintCsv(out, result); break;
    }
}

}  // namespace velmysql::shell
