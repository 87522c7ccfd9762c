#include "meta_command.h"

#include "velmysql/rtl/exception.h"

namespace velmysql::shell {

namespace {

std::string LowerCase(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string Trim(const std::string& text) {
    const std::size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string::npos) return std::string();
    std::size_t end = text.find_last_not_of(" \t\r\n");
    // A closing ";" is allowed out of habit.
    while (end > start && text[end] == ';') --end;
    if (text[end] == ';') return std::string();
    return text.substr(start, end - start + 1);
}

// The next word of text from pos: a backquoted name (kept with its quotes, so the dataset
// reads it as one name) or a run of non-blanks.
std::string NextWord(const std::string& text, std::size_t& pos) {
    pos = text.find_first_not_of(" \t", pos);
    if (pos == std::string::npos) {
        pos = text.size();
        return std::string();
    }
    const std::size_t start = pos;
    if (text[pos] == '`') {
        for (++pos; pos < text.size(); ++pos) {
            if (text[pos] != '`') continue;
            if (pos + 1 < text.size() && text[pos + 1] == '`') {
                ++pos;
                continue;
            }
            ++pos;
            return text.substr(start, pos - start);
        }
        throw Exception("Unterminated name " + text.substr(start));
    }
    pos = text.find_first_of(" \t", pos);
    if (pos == std::string::npos) pos = text.size();
    return text.substr(start, pos - start);
}

}  // namespace

MetaCommand ParseMetaCommand(const std::string& line) {
    const std::string text = Trim(line);
    std::size_t pos = 1;
    while (pos < text.size() && text[pos] != ' ' && text[pos] != '\t') ++pos;
    const std::string name = LowerCase(text.substr(1, pos - 1));
    const std::string rest = Trim(text.substr(pos));
    MetaCommand command;
    auto need = [&](const char* usage) {
        if (rest.empty()) throw Exception(std::string("Usage: ") + usage);
    };
    if (name == "q" || name == "quit" || name == "exit") {
        command.kind = MetaKind::Quit;
    } else if (name == "h" || name == "help" || name == "?") {
        command.kind = MetaKind::Help;
    } else if (name == "open") {
        need("\\open TABLE | SELECT ...");
        command.kind = MetaKind::Open;
        command.source = rest;
    } else if (name == "link") {
        const char* usage = "\\link DETAIL ON MASTER FIELDS (detail=master pairs separated by commas)";
        need(usage);
        std::size_t at = 0;
        command.kind = MetaKind::Link;
        command.detail = NextWord(rest, at);
        const std::string on = NextWord(rest, at);
        command.source = NextWord(rest, at);
        command.fields = Trim(rest.substr(at));
        if (LowerCase(on) != "on" || command.source.empty() || command.fields.empty())
            throw Exception(std::string("Usage: ") + usage);
    } else if (name == "export") {
        need("\\export FILE.csv");
        command.kind = MetaKind::Export;
        command.argument = rest;
    } else if (name == "databases") {
        command.kind = MetaKind::Databases;
    } else if (name == "tables") {
        command.kind = MetaKind::Tables;
    } else if (name == "fields") {
        need("\\fields TABLE");
        command.kind = MetaKind::Fields;
        command.argument = rest;
    } else if (name == "driver") {
        command.kind = MetaKind::Driver;
    } else if (name == "status" || name == "s") {
        command.kind = MetaKind::Status;
    } else {
        throw Exception("Unknown command '\\" + name + "'; \\help lists the commands");
    }
    return command;
}

}  // namespace velmysql::shell
