#include "statement_buffer.h"

#include "velmysql/parser/basic_parser.h"
#include "velmysql/parser/script.h"
#include "velmysql/rtl/strings.h"

namespace velmysql::shell {

namespace {

struct Scan {
    std::size_t completeEnd = 0;  // just after the last delimiter; 0 when none
    bool onlyBlanks = true;       // nothing after it but blanks and comments
};

Scan ScanText(const std::string& text) {
    TBasicParser parser{std::string_view(text)};
    ConfigureScriptParser(parser);
    Scan scan;
    for (TTokenKind kind = parser.NextTokenKind(true); kind != ttEnd; kind = parser.NextTokenKind(true)) {
        if (kind == ttDelimiter) {
            scan.completeEnd = parser.TokenEnd();
            scan.onlyBlanks = true;
        } else if (kind != ttLineComment && kind != ttBlockComment) {
            scan.onlyBlanks = false;
        }
    }
    return scan;
}

}  // namespace

std::vector<std::string> SplitStatements(const std::string& text) {
    TStringList lines;
    lines.SetText(text);
    ParseScript(lines, false);
    std::vector<std::string> statements;
    for (int i = 0; i < lines.Count(); ++i) {
        const std::string& s = lines[i];
        if (s.find_first_not_of(" \t\r\n;") != std::string::npos) statements.push_back(s);
    }
    return statements;
}

std::vector<std::string> StatementBuffer::AddLine(std::string_view line) {
    text_.append(line);
    text_ += "\r\n";
    const Scan scan = ScanText(text_);
    if (scan.completeEnd == 0) return {};
    std::vector<std::string> statements = SplitStatements(text_.substr(0, scan.completeEnd));
    text_.erase(0, scan.completeEnd);
    if (scan.onlyBlanks) text_.clear();
    return statements;
}

std::vector<std::string> StatementBuffer::Finish() {
    std::vector<std::string> statements;
    if (!Empty()) statements = SplitStatements(text_);
    text_.clear();
    return statements;
}

bool StatementBuffer::Empty() const { return text_.empty() || ScanText(text_).onlyBlanks; }

}  // namespace velmysql::shell
