#pragma once
// A statement's result as the shell keeps it (for printing and for \export), and the three
// ways of printing it: aligned tables, tab-separated values, comma-separated values.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "options.h"

namespace velmysql::shell {

struct ResultColumn {
    std::string name;
    bool numeric = false;  // right-aligned in tables
};

using ResultValue = std::optional<std::string>;  // nullopt is SQL NULL

struct ResultSet {
    std::vector<ResultColumn> columns;
    std::vector<std::vector<ResultValue>> rows;
    bool HasRows() const { return !columns.empty(); }
};

// Columns as wide as their widest value (in characters, not bytes), NULL as "NULL", control
// characters escaped so no value can steer the terminal.
void PrintTable(std::ostream& Out, const ResultSet& Result);
// A header line, then one line per row, values separated by tabs; backslash, tab, line
// feed, carriage return and NUL escaped as \\ \t \n \r \0; NULL as "NULL".
void PrintTabbed(std::ostream& Out, const ResultSet& Result);
// RFC 4180: a header record, CR LF after every record, a field quoted when it holds a
// comma, a quote, CR or LF (quotes doubled) or is empty; NULL as an empty, unquoted field.
void PrintCsv(std::ostream& Out, const ResultSet& Result);
void PrintResult(std::ostream& Out, const ResultSet& Result, OutputFormat Format);

// The characters a terminal shows for Text (UTF-8; invalid bytes count as one).
std::size_t DisplayWidth(std::string_view Text);

}  // namespace velmysql::shell
