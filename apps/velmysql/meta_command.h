#pragma once
// The shell's own commands: a line that begins with a backslash.

#include <string>

namespace velmysql::shell {

enum class MetaKind { Quit, Help, Open, Link, Export, Databases, Tables, Fields, Driver, Status };

struct MetaCommand {
    MetaKind kind = MetaKind::Help;
    std::string argument;  // \export's file, \fields' table
    std::string source;    // \open's table or select; \link's master
    std::string detail;    // \link's detail
    std::string fields;    // \link's field pairs
};

// Reads "\name arguments"; an unknown name or missing arguments raise Exception with a
// one-line text that says what is expected.
MetaCommand ParseMetaCommand(const std::string& Line);

}  // namespace velmysql::shell
