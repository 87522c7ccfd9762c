#pragma once
// The shell: reads statements (from the terminal with line editing and history, from a
// script on standard input, or from --execute) line by line, cuts them with the library's
// script reader as the mariadb client does (DELIMITER lines, executable comments kept,
// strings read by the session's NO_BACKSLASH_ESCAPES mode), runs each as soon as its
// delimiter has arrived and prints its results; lines that begin with a backslash where
// no statement has begun are the shell's own commands.

#include <string>

#include "options.h"

namespace velmysql {
class TMySQLServer;
}

namespace velmysql::shell {

// Runs until the input ends or the user quits. The exit status: 0, or 1 when a statement
// failed in a non-interactive run (which stops at the first failure, or goes on with
// --force). A failed statement is reported as the mariadb client reports it:
// "ERROR 1146 (42S02) at line 3: Table 'x.y' doesn't exist", the line being where the
// statement starts.
int RunShell(TMySQLServer& Server, const ShellOptions& Options);

}  // namespace velmysql::shell
