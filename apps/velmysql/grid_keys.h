/*
 * Turns curses key reports into the grid's actions and holds the texts that describe them. A Key
 * carries either a character or a KEY_ code, told apart by Function; each predicate accepts one or
 * more character spellings and function keys for the same action. MoveOf handles the navigation
 * keys apart, mapping them to one Move value. The help line and key list are plain text with no
 * link to the predicates, so a changed binding must be changed in both places.
 */
#pragma once
// The grid's keys, in one place: what each one does is decided in grid_session.cpp, and
// the help line below is what the user sees of them.

#include <curses.h>

namespace velmysql::shell::gridkeys {

// A key as curses reports it: a character (Function false) or a KEY_ code.
struct Key {
    // True when GridScreen::ReadKey got KEY_CODE_YES from get_wch, so Code is a KEY_ value rather
    // than a character.
    bool Function = false;
    int Code = 0;

    // Checking Function first keeps a KEY_ code that happens to equal a character's value from
    // matching that character.
    bool Is(int Character) const { return !Function && Code == Character; }
    bool IsFunction(int KeyCode) const { return Function && Code == KeyCode; }
};

// A control key's code is its letter's place in the alphabet: Ctrl-A 1, Ctrl-C 3, Ctrl-E 5, Ctrl-L
// 12, Ctrl-N 14, Ctrl-U 21.
inline constexpr int kCtrlC = 3;
inline constexpr int kCtrlL = 12;
inline constexpr int kCtrlN = 14;  // NULL in the edit line
inline constexpr int kCtrlU = 21;
inline constexpr int kCtrlA = 1;
inline constexpr int kCtrlE = 5;
inline constexpr int kTab = 9;
inline constexpr int kEscape = 27;
// Terminals send either DEL (127) or BS (8) for the backspace key, so IsBackspace takes both as
// well as KEY_BACKSPACE.
inline constexpr int kDeleteChar = 127;
inline constexpr int kBackspaceChar = 8;

inline bool IsEnter(const Key& k) { return k.Is('\n') || k.Is('\r') || k.IsFunction(KEY_ENTER); }
inline bool IsBackspace(const Key& k) {
    return k.Is(kDeleteChar) || k.Is(kBackspaceChar) || k.IsFunction(KEY_BACKSPACE);
}
// Ctrl-C arrives as a key only because the screen runs in raw mode; here it means the same as Esc.
inline bool IsEscape(const Key& k) { return k.Is(kEscape) || k.Is(kCtrlC); }

// The grid.
enum class Move { None, Up, Down, PageUp, PageDown, First, Last, Left, Right };
// Character keys always give None, so letters never move the grid and can be tested against the
// other predicates.
inline Move MoveOf(const Key& k) {
    if (!k.Function) return Move::None;
    switch (k.Code) {
        case KEY_UP: return Move::Up;
        case KEY_DOWN: return Move::Down;
        case KEY_PPAGE: return Move::PageUp;
        case KEY_NPAGE: return Move::PageDown;
        case KEY_HOME: return Move::First;
        case KEY_END: return Move::Last;
        case KEY_LEFT: return Move::Left;
        case KEY_RIGHT: return Move::Right;
        default: return Move::None;
    }
}
// Enter is also the store key inside the edit line; which meaning applies depends on which loop
// reads the key.
inline bool IsEditCell(const Key& k) { return IsEnter(k) || k.IsFunction(KEY_F(2)); }
inline bool IsInsert(const Key& k) { return k.Is('i') || k.IsFunction(KEY_IC); }
inline bool IsDelete(const Key& k) { return k.Is('d') || k.IsFunction(KEY_DC); }
inline bool IsPost(const Key& k) { return k.Is('p') || k.IsFunction(KEY_F(9)); }
// Shares its keys with IsEscape, so Ctrl-C also drops the changes of the row.
inline bool IsCancel(const Key& k) { return IsEscape(k); }
inline bool IsToggleCache(const Key& k) { return k.Is('c'); }
inline bool IsApply(const Key& k) { return k.Is('a'); }
inline bool IsFilter(const Key& k) { return k.Is('f') || k.Is('/'); }
inline bool IsLocate(const Key& k) { return k.Is('l'); }
inline bool IsRefresh(const Key& k) { return k.IsFunction(KEY_F(5)); }
inline bool IsRedraw(const Key& k) { return k.Is(kCtrlL); }
inline bool IsSwitchPane(const Key& k) { return k.Is(kTab) || k.IsFunction(KEY_BTAB); }
inline bool IsQuit(const Key& k) { return k.Is('q') || k.IsFunction(KEY_F(10)); }
inline bool IsReconnect(const Key& k) { return k.Is('r'); }
inline bool IsKeyList(const Key& k) { return k.Is('?') || k.IsFunction(KEY_F(1)); }

// The edit line: Ctrl-N, or the text \N, stores NULL.
inline constexpr const char* kNullText = "\\N";

// The bottom line while browsing, and the whole list behind '?'.
inline constexpr const char* kHelpLine =
    "Enter:edit ^N:null i:insert d:delete p:post Esc:cancel c:cache a:apply f:filter l:locate Tab:pane q:quit ?:keys";
// Each string is one screen line, and the empty strings are blank lines.
inline constexpr const char* kKeyList[] = {
    "Keys of the grid",
    "",
    "  Up Down PgUp PgDn     move between rows          Left Right   move between columns",
    "  Home End              first and last row (End fetches every row)",
    "  Enter or F2           edit the cell in the bottom line; Enter there stores the value",
    "                        and goes to the next column, Esc leaves the cell as it was",
    "  Ctrl-N, or \\N typed   store NULL in the cell",
    "  i or Ins              insert a row before the current one",
    "  d or Del              delete the current row (asks first)",
    "  p or F9               post the row being edited or inserted (moving to another row posts too)",
    "  Esc                   drop the changes of the row being edited or inserted",
    "  c                     cached mode on or off: changes wait until they are applied",
    "  a                     apply the waiting changes",
    "  f or /                filter: an SQL condition for the rows (empty: all rows)",
    "  l                     locate: a value at the start of the current column, or column=value",
    "  F5                    read the rows again",
    "  Tab                   the other grid (master and detail)",
    "  Ctrl-L                draw the screen again",
    "  q or F10              leave the grid (asks about unposted rows and waiting changes)",
    "",
    "Any key goes back to the grid.",
};
// EditLine shows this above the edit line whenever it has no notice to show instead.
inline constexpr const char* kEditHelpLine =
    "Enter store and go right  Esc leave the cell  ^N store NULL (or type \\N)  ^U clear";

}  // namespace velmysql::shell::gridkeys
