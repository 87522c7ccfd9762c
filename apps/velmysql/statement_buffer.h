#pragma once
// Input lines collected until they hold complete statements. A statement is complete at a
// ";" that the library's tokenizer reads as a delimiter (so not inside a string, a
// comment or a backquoted name); the complete part is cut into statements by the
// library's script splitter, and what follows the last ";" waits for more lines.
//
// The tokenizer ends a quoted string at a line break, so a string typed over several lines
// would be cut apart. Before the text reaches it, each line break inside a quoted string
// is written as the escape \n, which the server reads as the same line break; the text
// the server receives holds the same value. (Under the sql_mode NO_BACKSLASH_ESCAPES the
// server would read the two characters instead: such strings must stay on one line.)

#include <string>
#include <string_view>
#include <vector>

namespace velmysql::shell {

class StatementBuffer {
public:
    // Adds one line (without its line break) and answers the statements it completed.
    std::vector<std::string> AddLine(std::string_view Line);
    // At the end of the input: the statements left, the unterminated last one included.
    std::vector<std::string> Finish();
    // Nothing is waiting for more lines (blanks and comments alone do not count).
    bool Empty() const;
    void Clear();

private:
    // Appends a line, escaping line breaks inside strings; true when a ";" stood outside
    // strings and comments (only then can a statement have been completed).
    bool Append(std::string_view line);

    enum class State { Code, SingleQuoted, DoubleQuoted, Backquoted, BlockComment };
    std::string text_;
    State state_ = State::Code;
    bool hasCode_ = false;  // text_ holds more than blanks, comments and delimiters
};

}  // namespace velmysql::shell
