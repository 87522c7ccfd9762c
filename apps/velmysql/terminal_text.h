#pragma once
// Text for the terminal, in the grid and in the shell's tables: value bytes decoded by the terminal's character set (LC_CTYPE),
// everything the terminal cannot show as itself (control bytes, bytes that are not
// characters, characters without a width) written as an escape, and cells cut and padded
// by display width. Decoding is lossless: a byte that is no character becomes one code
// point of its own, and Encode gives the original bytes back, so a value edited in the
// edit line keeps the bytes the user did not touch.

#include <string>
#include <string_view>
#include <vector>

namespace velmysql::shell::termtext {

// Typed text goes to the server as the terminal wrote it, unconverted. Those bytes are
// the same characters to a connection that speaks Charset (a MySQL character set name)
// only when the terminal writes that character set; otherwise only ASCII is, which every
// character set a client may speak shares. Why Character cannot be typed for such a
// connection, or empty when it can.
std::string Untypable(wchar_t Character, std::string_view Charset);

// The bytes as wide characters; a byte that does not start a valid character becomes
// kRawByteBase + byte.
inline constexpr wchar_t kRawByteBase = 0xDC80;
std::wstring Decode(std::string_view Bytes);
std::string Encode(std::wstring_view Text);

// One character as it is shown: itself, or an escape such as \n, \t, \x01, \u{202E}.
struct Glyph {
    std::wstring Shown;
    int Width = 0;
};
Glyph Show(wchar_t Character);

// The characters as shown, one glyph each.
std::vector<Glyph> Glyphs(std::wstring_view Text);

// Display columns of the bytes as shown.
int DisplayWidth(std::string_view Bytes);

// The bytes as shown, whole (for the shell's tables).
std::string Shown(std::string_view Bytes);

// The bytes as shown, cut to Width columns (a glyph that does not fit whole is left out)
// and padded with blanks to exactly Width columns, on the right or (AlignRight) on the
// left.
std::wstring Fit(std::string_view Bytes, int Width, bool AlignRight = false);

// The bytes when they are at most Width columns wide as shown; otherwise their first
// columns followed by "...", Width columns in all.
std::string Shorten(const std::string& Bytes, int Width);

}  // namespace velmysql::shell::termtext
