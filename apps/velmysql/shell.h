#pragma once
// The shell: reads statements (from the terminal with line editing and history, from a
// script on standard input, or from --execute), splits them with the library's script
// splitter, runs them on the server's connection and prints their results; lines that
// begin with a backslash are the shell's own commands.

#include <string>

#include "options.h"

namespace velmysql {
class TMySQLServer;
}

namespace velmysql::shell {

// Runs until the input ends or the user quits. The exit status: 0, or 1 when a statement
// failed in a non-interactive run (which stops at the first failure).
int RunShell(TMySQLServer& Server, const ShellOptions& Options);

}  // namespace velmysql::shell
