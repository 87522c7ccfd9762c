#include "shell.h"

#include <iostream>
#include <string>

#include "grid.h"
#include "velmysql/server/mysql_server.h"

namespace velmysql::shell {

// A first shell: one statement or command per line. The real one follows.
int RunShell(TMySQLServer& Server, const ShellOptions&) {
    std::string line;
    while (std::getline(std::cin, line)) {
        try {
            if (line.rfind("\\open ", 0) == 0) {
                RunGrid(Server, GridSpec{line.substr(6), {}, {}});
            } else if (line.rfind("\\q", 0) == 0) {
                break;
            } else if (!line.empty()) {
                Server.ExecSQL(line);
            }
        } catch (const std::exception& e) {
            std::cout << "ERROR: " << e.what() << "\n";
        }
    }
    return 0;
}

}  // namespace velmysql::shell
