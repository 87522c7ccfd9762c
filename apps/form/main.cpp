// velmysql-form: edits a component form (a server and its datasets) through the
// design-time property editors, interactively or from a list of commands.

#include <unistd.h>

#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "form_session.h"
#include "velmysql/rtl/dialogs.h"

namespace {

int Usage() {
    std::cerr << "usage: velmysql-form FILE [--exec \"command; command ...\"]\n"
                 "Opens the component form FILE (or starts a new one) and runs commands: given with --exec,\n"
                 "else read from standard input. Warnings and dialogs read their answers from standard input.\n"
                 "Type help for the commands.\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace velmysql;
    std::string file, script;
    bool haveScript = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--exec") == 0 && i + 1 < argc) {
            script = argv[++i];
            haveScript = true;
        } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            Usage();
            return 0;
        } else if (file.empty() && argv[i][0] != '-') {
            file = argv[i];
        } else {
            return Usage();
        }
    }
    if (file.empty()) return Usage();

    // Message boxes, warnings and the link designer talk on standard output and read
    // their answers from standard input, terminal or not.
    SetDialogService(std::make_unique<TTerminalDialogs>(0, 1, true));
    formtool::FormSession session(file, std::cout, 0);
    try {
        session.Load();
    } catch (const std::exception& e) {
        std::cout << "error: " << e.what() << "\n";
        return 1;
    }
    bool ok = true;
    if (haveScript) {
        for (const std::string& command : formtool::SplitCommands(script)) {
            ok = session.Execute(command) && ok;
            std::cout.flush();
            if (session.Finished()) break;
        }
        return ok ? 0 : 1;
    }
    const bool terminal = isatty(0);
    std::string line;
    for (;;) {
        if (terminal) std::cout << "form> " << std::flush;
        if (!formtool::ReadLine(0, line)) break;
        session.Execute(line);
        std::cout.flush();
        if (session.Finished()) break;
    }
    if (session.Modified()) std::cout << "unsaved changes discarded\n";
    return 0;
}
