#pragma once
// A statement's result as the shell keeps it (for printing and for \export), and the three
// ways of printing it: aligned tables, tab-separated values, comma-separated values.

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "options.h"

namespace velmysql::shell {

struct ResultColumn {
    std::string name;
    bool numeric = false;  // right-aligned in tables
};

using ResultValue = std::optional<std::string_view>;  // nullopt is SQL NULL

// The rows are kept in one block of bytes, each value as its length (plus one, 0 for
// NULL, in 7-bit groups) followed by its bytes: a result of millions of rows costs a few
// bytes per value beyond the data instead of a heap object per value.
class ResultSet {
public:
    std::vector<ResultColumn> columns;

    bool HasRows() const { return !columns.empty(); }
    std::size_t RowCount() const { return rowStart_.size(); }
    // Values[c] null for NULL; Lengths[c] its length.
    void AddRow(const char* const* Values, const unsigned long* Lengths);
    void AddRow(const std::vector<ResultValue>& Values);
    // The values of row R, in column order, into Values (reused from row to row).
    void Row(std::size_t R, std::vector<ResultValue>& Values) const;

private:
    void AddValue(ResultValue Value);
    std::string data_;
    std::vector<std::size_t> rowStart_;
};

// Asked before each row is printed; true ends the printing there (Ctrl-C).
using StopTest = std::function<bool()>;

// Columns as wide as their widest value (in display columns of the terminal's character
// set), NULL as "NULL", control characters and bytes that are no characters escaped.
void PrintTable(std::ostream& Out, const ResultSet& Result, const StopTest& Stop = {});
// A header line, then one line per row, values separated by tabs; backslash, tab, line
// feed, carriage return and NUL escaped as \\ \t \n \r \0; NULL as "NULL".
void PrintTabbed(std::ostream& Out, const ResultSet& Result, const StopTest& Stop = {});
// RFC 4180: a header record, CR LF after every record, a field quoted when it holds a
// comma, a quote, CR or LF (quotes doubled) or is empty; NULL as an empty, unquoted field.
void PrintCsv(std::ostream& Out, const ResultSet& Result, const StopTest& Stop = {});
// Answers false when Stop ended the printing early.
bool PrintResult(std::ostream& Out, const ResultSet& Result, OutputFormat Format, const StopTest& Stop = {});

}  // namespace velmysql::shell
