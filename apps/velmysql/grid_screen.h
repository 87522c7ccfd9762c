#pragma once
// The terminal while the grid runs: curses taken on construction and given back on
// destruction (whatever way the grid ends, the shell gets its terminal back in the mode it
// left it), keys read as characters or key codes, text put at a place, and the bottom
// line's two dialogs: the edit line and the one-key question.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "grid_keys.h"

namespace velmysql::shell {

class GridScreen {
public:
    // Raises Exception when standard input or output is no terminal or curses cannot use
    // it; the terminal is untouched then.
    GridScreen();
    ~GridScreen();
    GridScreen(const GridScreen&) = delete;
    GridScreen& operator=(const GridScreen&) = delete;

    int Lines() const;
    int Columns() const;
    gridkeys::Key ReadKey();

    // Writes Text at (Y, X), cut at the right edge of the screen, with curses attributes.
    void Put(int Y, int X, std::wstring_view Text, int Attributes = 0);
    // A whole line: Bytes shown as termtext shows them, cut or padded to the width.
    void PutLine(int Y, std::string_view Bytes, int Attributes = 0);
    void Clear();
    void Refresh();
    void ShowCursor(bool Visible);
    void MoveCursor(int Y, int X);
    // After a resize or Ctrl-L: the next refresh repaints everything.
    void Repaint();

private:
    std::string savedCtype_;
    void* screen_ = nullptr;  // the curses SCREEN
};

// What the edit line ended with.
struct LineEdit {
    enum Outcome { Stored, StoredNull, Left } outcome = Left;
    std::string text;  // the bytes, for Stored
};

// Edits Initial on the bottom line after Prompt. Enter stores, Escape leaves; with
// AllowNull, Ctrl-N stores NULL. Redraw paints the rest of the screen (after a resize).
// The text goes to a connection that speaks Charset: a typed character that would not
// reach it as itself is refused with a notice.
LineEdit EditLine(GridScreen& Screen, const std::string& Prompt, const std::string& Initial, bool AllowNull,
                  const std::string& Charset, const std::function<void()>& Redraw);

// Asks Question on the bottom line and answers the first key among Answers (lower-case
// letters); Escape answers nullopt.
std::optional<char> AskKey(GridScreen& Screen, const std::string& Question, std::string_view Answers,
                           const std::function<void()>& Redraw);

}  // namespace velmysql::shell
