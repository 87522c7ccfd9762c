#pragma once
// The full-screen grid: a dataset's records in rows and its fields in columns, browsed
// and edited through a TMySQLTable (a table name) or a TMySQLQuery (a select), with an
// optional detail grid that follows the master's current record.

#include <string>

namespace velmysql {
class TMySQLServer;
}

namespace velmysql::shell {

struct GridSpec {
    // A table name (quoted or not) or a select statement.
    std::string source;
    // The detail grid, when not empty: a table name or a select, and its MasterFields
    // ("detail=master" pairs separated by commas; a lone name stands for both sides).
    std::string detailSource;
    std::string masterFields;
};

// Runs the grid on the terminal until the user leaves it. Errors while browsing are shown
// in the grid's status line; an exception leaves only when the terminal cannot be used or
// the source cannot be opened at all (the message is the library's error text).
void RunGrid(TMySQLServer& Server, const GridSpec& Spec);

}  // namespace velmysql::shell
