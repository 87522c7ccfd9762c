/*
 * Turns a backslash line into a MetaCommand. The name is the run of non-blanks after the first
 * character and is matched with SameText against each command's spellings. The trimmed rest of the
 * line fills the fields that command uses: \link and \edit split it further with NextWord, and the
 * other commands take it whole. Unknown names and missing or malformed arguments raise Exception
 * with a usage text.
 */
#include "meta_command.h"

#include <initializer_list>

#include "velmysql/rtl/exception.h"
#include "velmysql/rtl/strings.h"
#include "velmysql/textutil/strutils.h"

namespace velmysql::shell {

namespace {

// Blanks around a command and a closing ";" (allowed out of habit) are not part of it.
std::string Trim(const std::string& text) { return PrePostStrClean(text, " \t\r\n;"); }

bool Named(const std::string& name, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (SameText(name, n)) return true;
    return false;
}

// The next word of text from pos: a backquoted name (kept with its quotes, so the dataset
// reads it as one name) or a run of non-blanks.
std::string NextWord(const std::string& text, std::size_t& pos) {
    // Leading blanks and tabs are skipped; when only blanks remain, pos moves to the end, so a
    // later rest.substr(pos) gives an empty text.
    pos = text.find_first_not_of(" \t", pos);
    if (pos == std::string::npos) {
        pos = text.size();
        return std::string();
    }
    const std::size_t start = pos;
    // Inside a backquoted name a doubled backquote stands for one and does not end the name, so
    // "`a``b` x" gives "`a``b`". Text right after the closing quote, as in "`a`b", is left for the
    // next call.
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
    // Position 1 skips the leading character. For "\open t" the name is "open" and the rest is
    // "t"; Trim has already dropped a closing ";", so "\q;" still reads as "q".
    std::size_t pos = 1;
    while (pos < text.size() && text[pos] != ' ' && text[pos] != '\t') ++pos;
    const std::string name = text.substr(1, pos - 1);
    const std::string rest = Trim(text.substr(pos));
    MetaCommand command;
    // Raises only when nothing follows the name; commands without arguments never call it.
    auto need = [&](const char* usage) {
        if (rest.empty()) throw Exception(std::string("Usage: ") + usage);
    };
    if (Named(name, {"q", "quit", "exit"})) {
        command.kind = MetaKind::Quit;
    } else if (Named(name, {"h", "help", "?"})) {
        command.kind = MetaKind::Help;
    } else if (Named(name, {"open"})) {
        need("\\open TABLE | SELECT ...");
        command.kind = MetaKind::Open;
        command.source = rest;
    } else if (Named(name, {"link"})) {
        const char* usage = "\\link DETAIL ON MASTER FIELDS (detail=master pairs separated by commas)";
        need(usage);
        // Traced: "orders on customers cust_id=id" gives detail "orders", on "on", source
        // "customers" and fields "cust_id=id".
        std::size_t at = 0;
        command.kind = MetaKind::Link;
        command.detail = NextWord(rest, at);
        const std::string on = NextWord(rest, at);
        command.source = NextWord(rest, at);
        command.fields = Trim(rest.substr(at));
        // NextWord answers an empty word when the words run out, so a short rest such as "orders
        // on" fails here.
        if (!SameText(on, "on") || command.source.empty() || command.fields.empty())
            throw Exception(std::string("Usage: ") + usage);
    } else if (Named(name, {"edit"})) {
        const char* usage = "\\edit TABLE KEY=VALUE FIELD=VALUE... (VALUE: a word, 'a text' or \\N)";
        need(usage);
        std::size_t at = 0;
        command.kind = MetaKind::Edit;
        // For "t id=1 name=x" the table is "t" and fields keeps "id=1 name=x" unparsed.
        command.argument = NextWord(rest, at);
        command.fields = Trim(rest.substr(at));
        if (command.fields.empty()) throw Exception(std::string("Usage: ") + usage);
    } else if (Named(name, {"export"})) {
        need("\\export FILE.csv");
        command.kind = MetaKind::Export;
        command.argument = rest;
    } else if (Named(name, {"databases"})) {
        command.kind = MetaKind::Databases;
    } else if (Named(name, {"tables"})) {
        command.kind = MetaKind::Tables;
    } else if (Named(name, {"fields"})) {
        need("\\fields TABLE");
        command.kind = MetaKind::Fields;
        command.argument = rest;
    } else if (Named(name, {"driver"})) {
        command.kind = MetaKind::Driver;
    } else if (Named(name, {"status", "s"})) {
        command.kind = MetaKind::Status;
    } else {
        throw Exception("Unknown command '\\" + name + "'; \\help lists the commands");
    }
    return command;
}

}  // namespace velmysql::shell
