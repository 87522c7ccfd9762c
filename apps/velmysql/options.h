#pragma once
// What the command line asks of the program: where to connect and how to print.

#include <cstdint>
#include <optional>
#include <string>

namespace velmysql::shell {

enum class DriverChoice { Direct, Library, Embedded };
enum class OutputFormat { Table, Tab, Csv };

struct ShellOptions {
    // Connection. Without any of host, port, user, socket or driver the embedded server
    // runs on DataDir.
    DriverChoice driver = DriverChoice::Embedded;
    std::string host = "localhost";
    std::uint16_t port = 3306;
    std::string user = "root";
    std::optional<std::string> password;  // absent: none given
    std::string socket;
    std::string database;
    std::string dataDir;  // embedded server; empty: ~/.local/share/velmysql/data
    std::string clientLibrary;  // another file than the driver's default, when set
    bool compress = false;
    std::string characterSet;   // what every connection speaks; empty: the library's utf8mb4

    // Work and output.
    std::optional<std::string> execute;  // --execute: run this and leave
    bool batch = false;                  // tab-separated, no progress, stop at the first error
    bool force = false;                  // a script goes on past failed statements (status 1 all the same)
    OutputFormat format = OutputFormat::Table;
    bool verbose = false;                // each statement and command shown before its output
    bool interactive = false;            // standard input is a terminal and nothing to execute
};

}  // namespace velmysql::shell
