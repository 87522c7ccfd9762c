/*
 * Runs the curses session behind the grid and the prompts on its bottom line. The constructor
 * checks that stdin and stdout are terminals, switches LC_CTYPE, opens a screen with newterm and
 * sets raw, no-echo keypad mode; the destructor closes the screen and restores the saved LC_CTYPE.
 * Put and PutLine write text clipped by display width, and ReadKey turns get_wch results into
 * gridkeys::Key. EditLine and AskKey each loop on a single key: they call Redraw so the grid is
 * repainted underneath, draw their own line over it, then read a key and act on it.
 */
#include "grid_screen.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cwchar>
#include <iostream>
#include <vector>

#include "terminal_text.h"
#include "velmysql/rtl/exception.h"

namespace velmysql::shell {

namespace {

// screen_ holds the SCREEN untyped; this casts it back for set_term and delscreen.
SCREEN* AsScreen(void* p) { return static_cast<SCREEN*>(p); }

}  // namespace

GridScreen::GridScreen() {
    // newterm below reads from stdin and writes to stdout, so both must be terminals.
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) throw Exception("the grid needs a terminal");
    // Characters are read and written in the terminal's character set; only the character
    // classification changes, so numbers keep their format everywhere else.
    if (const char* current = std::setlocale(LC_CTYPE, nullptr)) savedCtype_ = current;
    std::setlocale(LC_CTYPE, "");
    // Output still buffered in either stream is flushed, so it reaches the terminal before curses
    // takes stdout.
    std::cout.flush();
    std::fflush(stdout);
    // newterm rather than initscr: initscr ends the program when the terminal is unknown.
    screen_ = newterm(nullptr, stdout, stdin);
    if (screen_ == nullptr) {
        // A constructor that throws runs no destructor, so the locale is put back here.
        std::setlocale(LC_CTYPE, savedCtype_.c_str());
        throw Exception("the grid cannot use this terminal (TERM is unset or unknown)");
    }
    set_term(AsScreen(screen_));
    raw();  // Ctrl-C and Ctrl-Z are keys of the grid, not signals that would leave the terminal raw
    noecho();
    // With nonl, Enter arrives as '\r', which IsEnter accepts along with '\n'.
    nonl();
    // Arrow, page and function keys then arrive as KEY_ codes that ReadKey marks as Function.
    keypad(stdscr, TRUE);
    // A lone Esc is reported after 25 ms instead of being held back as the possible start of a key
    // sequence.
    set_escdelay(25);
    curs_set(0);
}

GridScreen::~GridScreen() {
    // endwin restores the terminal modes before delscreen frees the screen.
    endwin();
    delscreen(AsScreen(screen_));
    std::fflush(stdout);
    std::setlocale(LC_CTYPE, savedCtype_.c_str());
}

int GridScreen::Lines() const { return LINES; }
int GridScreen::Columns() const { return COLS; }

gridkeys::Key GridScreen::ReadKey() {
    wint_t code = 0;
    // An interrupted read is read again; a terminal that keeps failing has gone away, and
    // waiting on it would spin for ever.
    for (int failures = 0; failures < 100; ++failures) {
        // Cleared so that an EINTR left over from an earlier call cannot reset the count.
        errno = 0;
        const int kind = get_wch(&code);
        if (kind == KEY_CODE_YES) return {true, static_cast<int>(code)};
        if (kind == OK) return {false, static_cast<int>(code)};
        // Only 100 failures in a row without an interrupt end the loop; a read that signals keep
        // interrupting is retried without limit.
        if (errno == EINTR) failures = 0;
    }
    throw Exception("the terminal does not answer any more");
}

void GridScreen::Put(int Y, int X, std::wstring_view Text, int Attributes) {
    // A line outside the screen, or text starting past the right edge, draws nothing.
    if (Y < 0 || Y >= LINES || X >= COLS) return;
    attrset(static_cast<attr_t>(Attributes));
    // Characters past the right edge are dropped by width, not by count.
    int room = COLS - X;
    std::wstring fitted;
    for (wchar_t c : Text) {
        // Control characters count as one column, and characters wcwidth cannot measure (-1) count
        // as none. A double-width character with only one column left stops the loop, so half a
        // glyph is never drawn.
        const int w = c < 0x20 ? 1 : std::max(0, ::wcwidth(c));
        if (w > room) break;
        fitted.push_back(c);
        room -= w;
    }
    mvaddnwstr(Y, X, fitted.c_str(), static_cast<int>(fitted.size()));
    // The attribute is reset so that later output is not drawn with it.
    attrset(A_NORMAL);
}

void GridScreen::PutLine(int Y, std::string_view Bytes, int Attributes) {
    // The whole line from column 0, fitted to the screen's width by termtext::Fit.
    Put(Y, 0, termtext::Fit(Bytes, COLS), Attributes);
}

void GridScreen::Clear() { erase(); }
void GridScreen::Refresh() { refresh(); }
void GridScreen::ShowCursor(bool Visible) { curs_set(Visible ? 1 : 0); }
void GridScreen::MoveCursor(int Y, int X) { move(Y, X); }
// The next refresh then redraws every cell; used after a resize.
void GridScreen::Repaint() { clearok(stdscr, TRUE); }

// ---------------------------------------------------------------- the bottom line

LineEdit EditLine(GridScreen& Screen, const std::string& Prompt, const std::string& Initial, bool AllowNull,
                  const std::string& Charset, const std::function<void()>& Redraw) {
    using namespace gridkeys;
    std::wstring text = termtext::Decode(Initial);
    // cursor is an index into text, and the edit begins with the cursor after the initial value.
    size_t cursor = text.size();
    size_t first = 0;  // the first character shown
    Screen.ShowCursor(true);
    LineEdit result;
    std::string notice;  // why the last key typed nothing, until the next key
    for (;;) {
        // Redraw paints the grid on every pass, so the edit line always sits on top of a current
        // screen.
        Redraw();
        const int y = Screen.Lines() - 1;
        if (notice.empty())
            Screen.PutLine(y - 1, kEditHelpLine);
        else
            Screen.PutLine(y - 1, notice, A_BOLD);
        // The prompt takes at most half the width: on 80 columns a 60-wide prompt is cut to 40,
        // leaving room = 39 for the text.
        const int shownPromptWidth = std::min(termtext::DisplayWidth(Prompt), Screen.Columns() / 2);
        const std::wstring prompt = termtext::Fit(Prompt, shownPromptWidth);
        const int room = std::max(1, Screen.Columns() - shownPromptWidth - 1);
        const std::vector<termtext::Glyph> glyphs = termtext::Glyphs(text);
        // Scroll so that the cursor stays on the line.
        if (cursor < first) first = cursor;
        auto widthBetween = [&](size_t from, size_t to) {
            int w = 0;
            for (size_t i = from; i < to; ++i) w += glyphs[i].Width;
            return w;
        };
        while (first < cursor && widthBetween(first, cursor) > room - 1) ++first;
        std::wstring shown;
        int used = 0;
        // Stops at the first glyph that would not fit, so no wide glyph is split.
        for (size_t i = first; i < glyphs.size() && used + glyphs[i].Width <= room; ++i) {
            shown += glyphs[i].Shown;
            used += glyphs[i].Width;
        }
        Screen.PutLine(y, "");
        Screen.Put(y, 0, prompt, A_BOLD);
        Screen.Put(y, shownPromptWidth, shown);
        // The cursor column is found by summing glyph widths, so it stays correct after
        // double-width characters.
        Screen.MoveCursor(y, shownPromptWidth + widthBetween(first, cursor));
        Screen.Refresh();

        const Key key = Screen.ReadKey();
        // A resize keeps the notice on screen; any other key clears it.
        if (!key.IsFunction(KEY_RESIZE)) notice.clear();
        if (IsEnter(key)) {
            result.text = termtext::Encode(text);
            // The typed text \N means NULL only when AllowNull; otherwise it is stored as those
            // two characters.
            result.outcome = AllowNull && result.text == kNullText ? LineEdit::StoredNull : LineEdit::Stored;
            break;
        }
        // Escape returns result as it was constructed, with text left empty.
        if (IsEscape(key)) break;
        if (AllowNull && key.Is(kCtrlN)) {
            // Ctrl-N ends the edit with empty text and a NULL outcome, whatever was typed.
            result.outcome = LineEdit::StoredNull;
            break;
        }
        if (IsBackspace(key)) {
            if (cursor > 0) text.erase(--cursor, 1);
        } else if (key.IsFunction(KEY_DC)) {
            if (cursor < text.size()) text.erase(cursor, 1);
        } else if (key.IsFunction(KEY_LEFT)) {
            if (cursor > 0) --cursor;
        } else if (key.IsFunction(KEY_RIGHT)) {
            if (cursor < text.size()) ++cursor;
        } else if (key.IsFunction(KEY_HOME) || key.Is(kCtrlA)) {
            cursor = 0;
        } else if (key.IsFunction(KEY_END) || key.Is(kCtrlE)) {
            cursor = text.size();
        } else if (key.Is(kCtrlU)) {
            text.clear();
            cursor = 0;
            first = 0;
        } else if (key.IsFunction(KEY_RESIZE)) {
            Screen.Repaint();
        } else if (!key.Function && key.Code >= 0x20 && key.Code != kDeleteChar) {
            const wchar_t typed = static_cast<wchar_t>(key.Code);
            notice = termtext::Untypable(typed, Charset);
            if (notice.empty()) text.insert(cursor++, 1, typed);
        }
    }
    Screen.ShowCursor(false);
    return result;
}

std::optional<char> AskKey(GridScreen& Screen, const std::string& Question, std::string_view Answers,
                           const std::function<void()>& Redraw) {
    for (;;) {
        Redraw();
        Screen.PutLine(Screen.Lines() - 1, Question, A_BOLD);
        Screen.Refresh();
        const gridkeys::Key key = Screen.ReadKey();
        if (gridkeys::IsEscape(key)) return std::nullopt;
        // After a resize the screen is repainted; the Function check below then skips the key.
        if (key.IsFunction(KEY_RESIZE)) Screen.Repaint();
        // Function keys and characters beyond ASCII are ignored. An uppercase answer is folded to
        // lowercase, so with Answers "yn" a typed 'Y' returns 'y', and Answers must be given in
        // lowercase.
        if (key.Function || key.Code > 0x7F) continue;
        char c = static_cast<char>(key.Code);
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (Answers.find(c) != std::string_view::npos) return c;
    }
}

}  // namespace velmysql::shell
