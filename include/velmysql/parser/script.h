#pragma once
// Whole scripts: splitting into one line per statement, and naming the kind of
// statement a script holds. Both read the script as the list's text (lines joined by
// carriage return and line feed) and never raise.
//
// The text is read as the server and the mariadb client read it: executable comments
// ("/*!50001 ...*/", "/*! ...*/", "/*M!100100 ...*/") are code and stay in the statement
// as written, so the server decides by its version; "--" starts a comment only before a
// blank, a control character or the end of the text; "#" comments run to the line end;
// strings may span lines. A delimiter inside an executable comment ends the statement,
// as in the mariadb client: that is why dumps wrap triggers and routines in
// "DELIMITER ;;" blocks.

#include <functional>
#include <string>
#include <string_view>

#include "velmysql/parser/basic_parser.h"
#include "velmysql/rtl/strings.h"

namespace velmysql {

// How a script is read.
struct TScriptSettings {
    // False for a session in NO_BACKSLASH_ESCAPES mode: a backslash in a string is then
    // an ordinary character ('C:\' is a whole string).
    bool BackslashEscapes = true;
    // Whether a "DELIMITER x" line changes the delimiter as in the mariadb client: the
    // keyword (any letter case) first on its line, with only blanks before it, where no
    // statement has begun; its argument is the next word or a quoted text, and the rest
    // of the line is ignored. The line itself is never a statement. Without an argument
    // the line is ordinary text (and the server will refuse it).
    bool DelimiterLines = false;
    // The delimiter in force. A statement ended by ";" keeps it; one ended by another
    // delimiter does not, since the server would not understand it. The splitter leaves
    // the delimiter in force at the end of the text here.
    std::string Delimiter = ";";
    // Whether a statement keeps its text as written, as the mariadb client sends it: the
    // blanks, tabs and line breaks between its first and last token stay; a line comment
    // goes up to its line break; a block comment goes, with one blank in its place where
    // no blank follows it. Otherwise the statement is the text of its tokens (below).
    // A stored routine or trigger keeps its body's layout only in this form.
    bool KeepLayout = false;
    // Whether the text begins at the start of a line. A reader that hands over the rest
    // of a line whose first statement it has already run clears it, so that a DELIMITER
    // keyword later on that line is read as it is in the whole script: as text.
    bool AtLineStart = true;
};

// One statement of a script, as handed to the caller of SplitScript.
struct TScriptStatement {
    std::string_view Text;  // valid until the callback returns
    int Line = 1;           // line of the statement's first character, counting from 1
    // Offset in the text just after the statement: after its delimiter, or the end of
    // the text for a last statement without one.
    std::size_t End = 0;
    // Whether a delimiter ended it. A reader that has only part of a script (a file read
    // piece by piece) runs only such statements; the rest waits for more text.
    bool Delimited = false;
};

// Gives a parser the markers both routines use: the operators of MySQL (longer ones
// first), hex prefix "0x", line comments "-- " and "#", executable comments "/*!" and
// "/*M!", block comments "/*" "*/", brackets "[" "]", the parameter prefix ":", strings
// over line breaks, and the given backslash mode.
void ConfigureScriptParser(TBasicParser& parser, bool backslashEscapes = true);

// Cuts text into statements and hands them to onStatement in order, until it answers
// false; answers whether the whole text was read. A statement is its text as written
// with KeepLayout, otherwise the text of its tokens: plain comments removed (a removed
// comment between two tokens leaves one blank), a run of blanks and tabs after a token
// one blank, each line feed one blank. Either way leading and trailing blanks are
// trimmed. The callback may change
// settings.BackslashEscapes (after running a statement that changed the session's
// mode); the rest of the text is read with the new value.
bool SplitScript(std::string_view text, TScriptSettings& settings,
                 const std::function<bool(const TScriptStatement&)>& onStatement);

// Replaces the lines by the script's statements, one per line, as SplitScript cuts
// them; with whole set, by the entire text as one line.
void ParseScript(TStrings& lines, bool whole, const TScriptSettings& settings = {});

// "NONE", "SELECT", "DELETE", "INSERT", "REPLACE", "LOAD", "UPDATE" or "SCRIPT": the
// first statement that begins with a word decides; a later one that begins with a word
// makes it "SCRIPT"; "SET", "CREATE" and "DROP" are "SCRIPT" at once.
std::string GetScriptType(const TStrings& lines, bool backslashEscapes = true);

}  // namespace velmysql
