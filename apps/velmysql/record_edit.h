#pragma once
// \edit: one record changed through a dataset, without the grid. The dataset writes the
// update itself (from its template), exactly as when a record is edited in the grid.

#include <optional>
#include <string>
#include <vector>

namespace velmysql {
class TMySQLServer;
}

namespace velmysql::shell {

struct FieldValue {
    std::string field;
    std::optional<std::string> value;  // nullopt: NULL
};

// Opens the rows of Table whose Key field has Key's value through a TMySQLQuery, and when
// that is exactly one row, edits it (each value through its field's own conversion) and
// posts it. Answers the statement the dataset sent. Raises when no row or several rows
// match, for an unknown field, a value the field refuses, or a server error.
std::string EditRecord(TMySQLServer& Server, const std::string& Table, const FieldValue& Key,
                       const std::vector<FieldValue>& Changes);

// Reads "FIELD=VALUE" pairs separated by blanks: VALUE is a word, a text in single quotes
// ('' for a quote inside) or \N for NULL.
std::vector<FieldValue> ParseFieldValues(const std::string& Text);

}  // namespace velmysql::shell
