#pragma once
// A script read line by line, as a shell reads a file or a terminal: each statement is
// handed out as soon as its delimiter has arrived, and only the text of the statement
// not yet complete is kept, so a dump of any size is read in little memory. The
// statements are those SplitScript cuts from the whole text with the same settings.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "velmysql/parser/script.h"

namespace velmysql {

class TScriptReader {
public:
    // Answers false to stop the reading (the statement counts as read).
    using TStatementHandler = std::function<bool(const TScriptStatement&)>;

    // onStatement receives each statement with Line counted from the first line added;
    // it may change Settings().BackslashEscapes, which holds for the text after it.
    TScriptReader(const TScriptSettings& settings, TStatementHandler onStatement);

    TScriptSettings& Settings() { return settings_; }

    // Adds one line without its line break and hands out the statements it completed.
    // False when the handler asked to stop.
    bool AddLine(std::string_view line);
    // At the end of the input: hands out what is left, a last statement without a
    // delimiter included, and starts afresh. False when the handler asked to stop.
    bool Finish();
    // No statement has begun in the text kept (blanks, comments and DELIMITER lines
    // alone do not count). May hand out statements that were still waiting.
    bool Empty();
    // Drops the text kept; the settings (the delimiter in force) stay.
    void Clear();
    // Bytes of text kept: the statement under way and what follows it on its line.
    std::size_t Kept() const { return text_.size(); }
    // The number the next line added will have.
    int NextLine() const { return nextLine_; }

private:
    // Runs SplitScript over the text kept and drops what it handed out; with final the
    // last statement goes too, delimited or not.
    bool Scan(bool final);

    TScriptSettings settings_;
    TStatementHandler onStatement_;
    std::string text_;        // the lines not yet handed out, each with its line feed
    int firstLine_ = 1;       // number of the first line in text_
    int nextLine_ = 1;
    // What the last reading of text_ found at its end: the delimiter in force there and
    // whether a statement had begun. Lines added since then without the delimiter's first
    // character and without a DELIMITER keyword cannot have completed a statement.
    std::string delimiterAtEnd_ = ";";
    bool begun_ = false;
    bool known_ = true;         // begun_ still describes text_
    std::size_t unfruitful_ = 0;  // size of text_ at the last reading that completed nothing
};

}  // namespace velmysql
