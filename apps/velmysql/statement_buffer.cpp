/*
 * Collects input lines into statement text and returns the complete statements once a delimiter
 * arrives. Append keeps a quote and comment state across lines, so a ";" inside a string or
 * comment does not count as an end, and so Empty knows whether real code has begun. AddLine then
 * lets the library's parser find the last delimiter, and the script splitter cuts the text up to
 * it. The text_, state_ and hasCode_ fields carry over between calls; Clear resets all three.
 */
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

// Each delimiter token moves completeEnd and resets onlyBlanks, and any later token that is not a
// comment clears it. For example, "select 1; -- x" ends just after ";" with onlyBlanks true.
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

// The statements of Text as the library's script splitter cuts them.
std::vector<std::string> SplitStatements(const std::string& text) {
    TStringList lines;
    lines.SetText(text);
    ParseScript(lines, false);
    std::vector<std::string> statements;
    for (int i = 0; i < lines.Count(); ++i) {
        const std::string& s = lines[i];
        // Pieces holding only blanks, line breaks or ";" are dropped, so a lone delimiter yields
        // no statement.
        if (s.find_first_not_of(" \t\r\n;") != std::string::npos) statements.push_back(s);
    }
    return statements;
}

}  // namespace

// Returns true when a ";" stood outside quotes and comments on this line. That is only a hint; the
// parser in AddLine decides where statements end.
bool StatementBuffer::Append(std::string_view line) {
    bool delimiter = false, danglingEscape = false;
    const std::size_t n = line.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char c = line[i];
        const char next = i + 1 < n ? line[i + 1] : '\0';
        switch (state_) {
            case State::Code:
                // Blanks, ";" and comment openers are not code, so a buffer holding only comments
                // stays Empty.
                if (static_cast<unsigned char>(c) > ' ' && c != ';' && c != '#' && !(c == '/' && next == '*') &&
                    !(c == '-' && next == '-'))
                    hasCode_ = true;
                if (c == '\'') state_ = State::SingleQuoted;
                else if (c == '"') state_ = State::DoubleQuoted;
                else if (c == '`') state_ = State::Backquoted;
                else if (c == ';') delimiter = true;
                else if (c == '/' && next == '*') {
                    state_ = State::BlockComment;
                    text_ += "/*";
                    ++i;
                    continue;
                } else if (c == '#' || (c == '-' && next == '-' && i + 2 < n && static_cast<unsigned char>(line[i + 2]) <= ' ')) {
                    // A line comment: the rest of the line, taken as it is.
                    text_.append(line.substr(i));
                    i = n;
                    continue;
                }
                text_ += c;
                break;
            case State::SingleQuoted:
            case State::DoubleQuoted:
                text_ += c;
                if (c == '\\') {
                    if (i + 1 < n) text_ += line[++i];
                    else danglingEscape = true;
                } else if (c == (state_ == State::SingleQuoted ? '\'' : '"')) {
                    // In 'it''s' the doubled quote is copied and the string stays open.
                    if (next == c) text_ += line[++i];  // a doubled quote stays inside
                    else state_ = State::Code;
                }
                break;
            case State::Backquoted:
                text_ += c;
                if (c == '`') state_ = State::Code;
                break;
            case State::BlockComment:
                text_ += c;
                if (c == '*' && next == '/') {
                    text_ += '/';
                    ++i;
                    state_ = State::Code;
                }
                break;
        }
    }
    // The line's own break. A backslash at the end of a quoted line escapes it: "\" and
    // the line feed read as a line feed, so it becomes "\n" too.
    if (state_ == State::SingleQuoted || state_ == State::DoubleQuoted) {
        if (danglingEscape) text_ += 'n';
        else text_ += "\\n";
    } else {
        text_ += "\r\n";
    }
    return delimiter;
}

std::vector<std::string> StatementBuffer::AddLine(std::string_view line) {
    if (!Append(line)) return {};
    const Scan scan = ScanText(text_);
    // The line hinted at a delimiter but the parser found none, so the text keeps buffering.
    if (scan.completeEnd == 0) return {};
    std::vector<std::string> statements = SplitStatements(text_.substr(0, scan.completeEnd));
    text_.erase(0, scan.completeEnd);
    // After "select 1; sel", the statement "select 1;" is returned and " sel" plus its line break
    // stays for the next line.
    if (scan.onlyBlanks) text_.clear();
    hasCode_ = !text_.empty();
    return statements;
}

std::vector<std::string> StatementBuffer::Finish() {
    std::vector<std::string> statements;
    // Text holding only comments or blanks is dropped rather than sent.
    if (!Empty()) statements = SplitStatements(text_);
    Clear();
    return statements;
}

bool StatementBuffer::Empty() const { return !hasCode_; }

void StatementBuffer::Clear() {
    text_.clear();
    state_ = State::Code;
    hasCode_ = false;
}

}  // namespace velmysql::shell
