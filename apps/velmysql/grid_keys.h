#pragma once
// The grid's keys, in one place: what each one does is decided in grid_session.cpp, and
// the help line below is what the user sees of them.

#include <curses.h>

namespace velmysql::shell::gridkeys {

// A key as curses reports it: a character (Function false) or a KEY_ code.
struct Key {
    bool Function = false;
    int Code = 0;

    bool Is(int Character) const { return !Function && Code == Character; }
    bool IsFunction(int KeyCode) const { return Function && Code == KeyCode; }
};

inline constexpr int kCtrlC = 3;
inline constexpr int kCtrlL = 12;
inline constexpr int kCtrlN = 14;  // NULL in the edit line
inline constexpr int kCtrlU = 21;
inline constexpr int kCtrlA = 1;
inline constexpr int kCtrlE = 5;
inline constexpr int kTab = 9;
inline constexpr int kEscape = 27;
inline constexpr int kDeleteChar = 127;
inline constexpr int kBackspaceChar = 8;

inline bool IsEnter(const Key& k) { return k.Is('\n') || k.Is('\r') || k.IsFunction(KEY_ENTER); }
inline bool IsBackspace(const Key& k) {
    return k.Is(kDeleteChar) || k.Is(kBackspaceChar) || k.IsFunction(KEY_BACKSPACE);
}
inline bool IsEscape(const Key& k) { return k.Is(kEscape) || k.Is(kCtrlC); }

// The grid.
inline bool IsEditCell(const Key& k) { return IsEnter(k) || k.IsFunction(KEY_F(2)); }
inline bool IsInsert(const Key& k) { return k.Is('i') || k.IsFunction(KEY_IC); }
inline bool IsDelete(const Key& k) { return k.Is('d') || k.IsFunction(KEY_DC); }
inline bool IsPost(const Key& k) { return k.Is('p') || k.IsFunction(KEY_F(9)); }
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

// The edit line: Ctrl-N, or the text \N, stores NULL.
inline constexpr const char* kNullText = "\\N";

inline constexpr const char* kHelpLine =
    "Enter/F2 edit  ^N or \\N null | i/Ins insert  d/Del delete  p/F9 post  Esc cancel | "
    "c cache  a apply | f filter  l locate  F5 reread | Tab pane  q/F10 quit";
inline constexpr const char* kEditHelpLine =
    "Enter store and go right  Esc leave the cell  ^N store NULL (or type \\N)  ^U clear";

}  // namespace velmysql::shell::gridkeys
