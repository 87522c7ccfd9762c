#pragma once
// Setting up the program's TMySQLServer from the command line: the direct driver, the
// client library, or the embedded server on a data directory of its own that is made
// complete (system tables, a sample database) the first time it is used.

#include <exception>
#include <memory>
#include <string>

#include "options.h"

namespace velmysql {
class TMySQLServer;
}

namespace velmysql::shell {

// The database a fresh embedded data directory gets, so a first-time user has something
// to look at: a master (customer) and a detail (orders).
inline constexpr const char* kSampleDatabase = "velmysql_sample";

// ~/.local/share/velmysql/data (or $XDG_DATA_HOME/velmysql/data).
std::string DefaultDataDir();

// A server configured as the options ask, not yet connected.
std::unique_ptr<TMySQLServer> MakeServer(const ShellOptions& Options);

// Connects; on an embedded server it first completes a fresh data directory and creates
// the sample database when it is missing, and selects it when no database was asked for.
void ConnectServer(TMySQLServer& Server, const ShellOptions& Options);

// Whether an error means the connection to the server is gone (rather than a statement
// the server refused): the shell reconnects, the grid offers to.
bool IsConnectionLost(const std::exception& Error);

// "direct (wire client)", "client library", "embedded server".
std::string DriverLabel(const TMySQLServer& Server);
// Where the connection goes: "root@localhost:3306", "root via /run/mysqld/mysqld.sock",
// "data directory /home/u/.local/share/velmysql/data".
std::string ConnectionLabel(const TMySQLServer& Server, const ShellOptions& Options);

}  // namespace velmysql::shell
