#pragma once
// Input lines collected until they hold complete statements. A statement is complete at a
// ";" that the library's tokenizer reads as a delimiter (so not inside a string, a
// comment or a backquoted name); the complete part is cut into statements by the
// library's script splitter, and what follows the last ";" waits for more lines.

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
    void Clear() { text_.clear(); }
    const std::string& Text() const { return text_; }

private:
    std::string text_;
};

// The statements of Text as the library's script splitter cuts them.
std::vector<std::string> SplitStatements(const std::string& Text);

}  // namespace velmysql::shell
