// velmysql: a terminal SQL shell and table browser over the velmysql components.
//
//   velmysql                         the embedded server on ~/.local/share/velmysql/data
//   velmysql -h HOST -u USER -p      a running server through the library's wire client
//   velmysql --driver=library ...    the same through the MySQL client library
//   velmysql -e "select 1"           run statements and leave
//   velmysql < script.sql            run a script

#include <termios.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <clocale>
#include <iostream>
#include <string>

#include "connection.h"
#include "shell.h"
#include "velmysql/server/mysql_server.h"

using namespace velmysql;
using namespace velmysql::shell;

namespace {

// Reads a line from the terminal without echo (standard input when there is no terminal).
std::string ReadPassword() {
    std::cerr << "Enter password: " << std::flush;
    std::string line;
    termios old{};
    const bool tty = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &old) == 0;
    if (tty) {
        termios quiet = old;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::getline(std::cin, line);
    if (tty) tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
    std::cerr << "\n";
    return line;
}

}  // namespace

int main(int argc, char** argv) {
    // Characters as the terminal reads them (tables and the grid measure text by display
    // width); numbers and dates are converted by the library without the locale.
    std::setlocale(LC_CTYPE, "");
    ShellOptions options;
    CLI::App app{"velmysql: a terminal SQL shell and table browser over the velmysql components.\n"
                 "Without connection options it works on an embedded server in a data directory of its own."};
    // -h is the host, as in the mariadb client.
    app.set_help_flag("--help", "Show this help and leave");
    std::string driver, password;
    app.add_option("-h,--host", options.host, "Server host (default localhost)");
    app.add_option("-P,--port", options.port, "Server port (default 3306)")->check(CLI::Range(1, 65535));
    app.add_option("-u,--user", options.user, "User name (default root)");
    CLI::Option* passwordOption =
        app.add_option("-p,--password", password, "Password; asked for without echo when given without value")
            ->expected(0, 1);
    app.add_option("-S,--socket", options.socket, "Local socket of the server");
    app.add_option("-D,--database", options.database, "Database to use");
    app.add_option("--driver", driver, "direct (the library's wire client), library (the MySQL client library) "
                                       "or embedded (the embedded server)")
        ->check(CLI::IsMember({"direct", "library", "embedded"}));
    app.add_option("--datadir", options.dataDir, "Data directory of the embedded server");
    app.add_option("--client-library", options.clientLibrary, "Library file of the library or embedded driver");
    app.add_flag("-C,--compress", options.compress, "Compress the traffic with the server");
    // An empty name would leave the default in place unnoticed: refused as a usage error.
    app.add_option("--default-character-set", options.characterSet,
                   "Character set of every connection (default utf8mb4)")
        ->check(CLI::Validator(
            [](std::string& name) {
                return name.empty() ? std::string("a character set name is needed") : std::string();
            },
            ""))
        ->type_name("NAME");
    std::string execute;
    CLI::Option* executeOption = app.add_option("-e,--execute", execute, "Run the statements and leave");
    app.add_flag("-B,--batch", options.batch, "Tab-separated output, no progress, stop at the first error");
    app.add_flag("-f,--force", options.force, "Go on after a failed statement (the exit status is 1 all the same)");
    app.add_flag("-v,--verbose", options.verbose, "Show each statement before its output");
    bool table = false, csv = false;
    CLI::Option* tableOption = app.add_flag("-t,--table", table, "Output as aligned tables");
    app.add_flag("--csv", csv, "Output as comma-separated values (RFC 4180)")->excludes(tableOption);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Help is a success; a command line that cannot be used is status 2.
        const int status = app.exit(e);
        return status == 0 ? 0 : 2;
    }

    const bool remote = app.count("--host") || app.count("--port") || app.count("--user") || app.count("--socket") ||
                        passwordOption->count() > 0;
    if (!driver.empty())
        options.driver = driver == "direct" ? DriverChoice::Direct
                         : driver == "library" ? DriverChoice::Library
                                               : DriverChoice::Embedded;
    else
        options.driver = remote ? DriverChoice::Direct : DriverChoice::Embedded;
    if (passwordOption->count() > 0) options.password = passwordOption->results().empty() ? ReadPassword() : password;
    if (executeOption->count() > 0) options.execute = execute;
    options.interactive = !options.execute && isatty(STDIN_FILENO);
    // As the mariadb client: tables on a terminal, tab-separated values for scripts.
    if (csv) options.format = OutputFormat::Csv;
    else if (table) options.format = OutputFormat::Table;
    else if (options.batch || !isatty(STDOUT_FILENO)) options.format = OutputFormat::Tab;
    else options.format = OutputFormat::Table;

    std::unique_ptr<TMySQLServer> server;
    try {
        server = MakeServer(options);
        ConnectServer(*server, options);
    } catch (const std::exception& e) {
        std::cerr << "velmysql: " << e.what() << "\n";
        return 1;
    }
    const int status = RunShell(*server, options);
    try {
        server->Disconnect();
    } catch (const std::exception& e) {
        std::cerr << "velmysql: " << e.what() << "\n";
    }
    return status;
}
