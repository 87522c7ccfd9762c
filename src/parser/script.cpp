#include "velmysql/parser/script.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace velmysql {

void ConfigureScriptParser(TBasicParser& parser, bool backslashEscapes) {
    parser.Symbols().SetCommaText("+,-,*,/,=,||,&&,&,<>,|,<<,>>,>,<,~,!,%");
    parser.SetHexPrefix("0x");
    // Quoted: in comma text a blank would end the item. The closing blank stands for any
    // blank or control character and for the end of the text, so "--x" stays two minus
    // signs while "--" at a line end is a comment, as the server reads them.
    parser.LineComments().SetCommaText("\"-- \",#");
    parser.CodeCommentBegins().SetCommaText("/*!,/*M!");
    parser.CommentBegins().SetCommaText("/*");
    parser.CommentEnds().SetCommaText("*/");
    parser.BracketBegins().SetCommaText("[");
    parser.BracketEnds().SetCommaText("]");
    parser.ParamPrefixes().SetCommaText(":");
    parser.SetMultiLineStrings(true);
    parser.SetBackslashEscapes(backslashEscapes);
}

namespace {

// Characters 0 to 32 removed from both ends.
std::string_view TrimControls(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
    return s.substr(b, e - b);
}

// Line feeds are sparse in scripts: memchr finds them faster than a byte-wise count.
int CountLineFeeds(std::string_view s) {
    int n = 0;
    const char* p = s.data();
    const char* const end = p + s.size();
    while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)))) != nullptr) {
        ++n;
        ++p;
    }
    return n;
}

bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }
bool IsBlankOnLine(char c) { return static_cast<unsigned char>(c) <= 32 && !IsLineEnd(c); }

// Reads a "DELIMITER x" line whose keyword is text[keyStart, keyEnd): only blanks may
// stand before the keyword on its line (and the text's first line is a line of its own
// only when atLineStart is set), at least one blank after it, then the argument,
// a word or a text in quotes (' " `). Answers false where the line is no such command;
// otherwise the new delimiter and the offset of the line's end (its line feed, or the
// end of the text).
bool ReadDelimiterLine(std::string_view text, bool atLineStart, std::size_t keyStart, std::size_t keyEnd,
                       std::string& delimiter, std::size_t& lineEnd) {
    std::size_t b = keyStart;
    for (; b > 0 && text[b - 1] != '\n'; --b)
        if (!IsBlankOnLine(text[b - 1])) return false;
    if (b == 0 && !atLineStart) return false;
    std::size_t p = keyEnd;
    if (p >= text.size() || !IsBlankOnLine(text[p])) return false;
    while (p < text.size() && IsBlankOnLine(text[p])) ++p;
    std::size_t start = p, end = p;
    if (p < text.size() && (text[p] == '\'' || text[p] == '"' || text[p] == '`')) {
        const char quote = text[p];
        start = end = p + 1;
        while (end < text.size() && text[end] != quote && !IsLineEnd(text[end])) ++end;
    } else {
        while (end < text.size() && static_cast<unsigned char>(text[end]) > 32) ++end;
    }
    const std::string_view argument = text.substr(start, end - start);
    // The mariadb client refuses a delimiter with a backslash: left as text, the line
    // reaches the server, which refuses it too, rather than vanishing.
    if (argument.empty() || argument.find('\\') != std::string_view::npos) return false;
    delimiter.assign(argument);
    lineEnd = std::min(text.size(), text.find('\n', end));
    return true;
}

}  // namespace

bool SplitScript(std::string_view text, TScriptSettings& settings,
                 const std::function<bool(const TScriptStatement&)>& onStatement) {
    // The parser reads up to the first NUL; so does everything here.
    text = text.substr(0, std::min(text.size(), text.find('\0')));
    TBasicParser parser(text);
    ConfigureScriptParser(parser, settings.BackslashEscapes);
    parser.SetDelimiter(settings.Delimiter);
    settings.Delimiter = parser.Delimiter();
    // A statement keeps a closing ";", which the server accepts, but not another
    // delimiter, which only this side understands.
    bool keepDelimiter = settings.Delimiter == ";";
    const bool keepLayout = settings.KeepLayout;
    // The statement being collected: token texts concatenated, a blank after a token
    // that a blank or tab followed; or, keeping the layout, the text as written.
    std::string pieces;
    constexpr std::size_t kNone = std::string_view::npos;
    std::size_t first = kNone;  // offset of the statement's first token
    std::size_t counted = 0;    // line feeds before this offset are in line
    int line = 1;
    std::size_t copied = 0;     // keeping the layout: the text before here is taken or left out
    bool spaceDue = false;      // keeping the layout: a block comment was left out just before
    for (;;) {
        const TTokenKind kind = parser.NextTokenKind(false);
        const std::size_t start = static_cast<std::size_t>(parser.SourcePos());
        if (kind == ttLineComment || kind == ttBlockComment) {
            if (!keepLayout) {
                // One blank in its place, so that the tokens on either side stay apart.
                if (!pieces.empty() && pieces.back() != ' ') pieces += ' ';
            } else if (first != kNone) {
                // As the mariadb client: a line comment goes up to its line break; a
                // block comment goes, and a blank stands in its place before a
                // character that is no blank.
                pieces.append(text, copied, start - copied);
                spaceDue = kind == ttBlockComment;
            }
            copied = parser.TokenEnd();
            continue;
        }
        if (kind == ttSymbol && settings.DelimiterLines && first == kNone && parser.TokenSymbolIs("delimiter")) {
            std::string delimiter;
            std::size_t lineEnd = 0;
            if (ReadDelimiterLine(text, settings.AtLineStart, start, parser.TokenEnd(), delimiter, lineEnd)) {
                parser.SetDelimiter(delimiter);
                settings.Delimiter = parser.Delimiter();
                keepDelimiter = settings.Delimiter == ";";
                parser.MoveTo(lineEnd);
                copied = lineEnd;
                continue;
            }
        }
        if (keepLayout) {
            // Line breaks and blanks are taken with the token after them; none before the
            // statement's first token.
            if (kind != ttLineBreak && kind != ttEnd && (kind != ttDelimiter || keepDelimiter)) {
                const std::size_t from = first == kNone ? start : copied;
                if (spaceDue && kind != ttDelimiter && static_cast<unsigned char>(text[from]) > 32) pieces += ' ';
                if (first == kNone) first = start;
                pieces.append(text, from, parser.TokenEnd() - from);
                copied = parser.TokenEnd();
            }
            spaceDue = spaceDue && kind == ttLineBreak;
        } else if (kind != ttDelimiter || keepDelimiter) {
            if (first == kNone && kind != ttLineBreak && kind != ttEnd) first = start;
            pieces += parser.TokenView();
            const std::size_t after = parser.TokenEnd();
            if (after < text.size() && (text[after] == ' ' || text[after] == '\t')) pieces += ' ';
        }
        if (kind == ttDelimiter || kind == ttEnd) {
            const std::string_view statement = TrimControls(pieces);
            if (!statement.empty()) {
                if (first != kNone) {
                    line += CountLineFeeds(text.substr(counted, first - counted));
                    counted = first;
                }
                if (!onStatement(TScriptStatement{statement, line, parser.TokenEnd(), kind == ttDelimiter}))
                    return false;
            }
            pieces.clear();
            first = kNone;
            copied = parser.TokenEnd();
            spaceDue = false;
            parser.SetBackslashEscapes(settings.BackslashEscapes);
        }
        if (kind == ttEnd) return true;
    }
}

void ParseScript(TStrings& lines, bool whole, const TScriptSettings& settings) {
    const std::string text = lines.Text();
    if (whole) {
        lines.Clear();
        lines.Add(text);
        return;
    }
    TScriptSettings reading = settings;
    lines.BeginUpdate();
    try {
        lines.Clear();
        SplitScript(text, reading,
                    [&lines](const TScriptStatement& statement) {
                        lines.AddMoved(std::string(statement.Text));
                        return true;
                    });
    } catch (...) {
        lines.EndUpdate();
        throw;
    }
    lines.EndUpdate();
}

std::string GetScriptType(const TStrings& lines, bool backslashEscapes) {
    const std::string text = lines.Text();
    TBasicParser parser(text);
    ConfigureScriptParser(parser, backslashEscapes);
    std::string result = "NONE";
    static const char* const kKinds[] = {"SELECT", "DELETE", "INSERT", "REPLACE", "LOAD", "UPDATE"};
    static const char* const kScripts[] = {"SET", "CREATE", "DROP"};
    for (;;) {
        TTokenKind kind;
        do kind = parser.NextTokenKind(false);
        while (kind != ttSymbol && kind != ttEnd);
        if (kind == ttSymbol) {
            std::string statement = "NONE";
            for (const char* k : kKinds)
                if (parser.TokenSymbolIs(k)) statement = k;
            for (const char* k : kScripts)
                if (parser.TokenSymbolIs(k)) statement = "SCRIPT";
            if (result != "NONE") return "SCRIPT";
            result = statement;
        }
        while (kind != ttDelimiter && kind != ttEnd) kind = parser.NextTokenKind(false);
        if (kind == ttEnd) break;
    }
    return result;
}

}  // namespace velmysql
