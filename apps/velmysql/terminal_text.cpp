#include "terminal_text.h"

#include <langinfo.h>

#include <algorithm>
#include <climits>
#include <cwchar>

#include "velmysql/rtl/strings.h"

namespace velmysql::shell::termtext {

namespace {

wchar_t Hex(unsigned Digit) { return static_cast<wchar_t>(Digit < 10 ? L'0' + Digit : L'A' + Digit - 10); }

std::wstring ByteEscape(unsigned Byte) { return {L'\\', L'x', Hex(Byte >> 4), Hex(Byte & 15)}; }

// Printable ASCII shows as itself, one column a byte, in every character set the
// terminal may use: most values need no decoding at all.
bool PlainAscii(std::string_view bytes) {
    for (char c : bytes)
        if (c < 0x20 || c > 0x7E) return false;
    return true;
}

bool IsRawByte(wchar_t c) { return c >= kRawByteBase && c <= kRawByteBase + 0xFF; }

Glyph CodeEscape(wchar_t c) {
    std::wstring shown = L"\\u{";
    bool digits = false;
    for (int shift = 28; shift >= 0; shift -= 4) {
        const unsigned digit = (static_cast<unsigned>(c) >> shift) & 15;
        if (digit != 0 || digits || shift == 0) {
            shown.push_back(Hex(digit));
            digits = true;
        }
    }
    shown.push_back(L'}');
    const int width = static_cast<int>(shown.size());
    return {std::move(shown), width};
}

// The terminal's character sets (as the C library names them) and the MySQL character
// sets that write every character of them with the same bytes.
struct SameCharset {
    const char* terminal;
    const char* mysql;
};
constexpr SameCharset kSameCharsets[] = {
    {"UTF-8", "utf8mb4"},      {"UTF-8", "utf8mb3"},     {"UTF-8", "utf8"},        {"ISO-8859-1", "latin1"},
    {"ISO-8859-2", "latin2"},  {"ISO-8859-7", "greek"},  {"ISO-8859-8", "hebrew"}, {"ISO-8859-9", "latin5"},
    {"ISO-8859-13", "latin7"}, {"KOI8-R", "koi8r"},      {"KOI8-U", "koi8u"},      {"CP1250", "cp1250"},
    {"CP1251", "cp1251"},      {"CP1256", "cp1256"},     {"CP1257", "cp1257"},     {"GBK", "gbk"},
    {"GB18030", "gb18030"},    {"GB2312", "gb2312"},     {"BIG5", "big5"},         {"SHIFT_JIS", "sjis"},
    {"EUC-JP", "ujis"},        {"EUC-KR", "euckr"},      {"TIS-620", "tis620"},
};

}  // namespace

std::string Untypable(wchar_t Character, std::string_view Charset) {
    if (Character >= 0 && Character < 0x80) return {};
    const char* codeset = ::nl_langinfo(CODESET);
    const std::string terminal = codeset != nullptr ? codeset : "";
    bool same = false;
    for (const SameCharset& pair : kSameCharsets)
        same = same || (SameText(terminal, pair.terminal) && SameText(Charset, pair.mysql));
    const std::string connection = Charset.empty() ? std::string("an unknown character set") : std::string(Charset);
    if (!same)
        return "Only ASCII can be typed here: the terminal writes " + terminal + ", the connection speaks " +
               connection + " (see --default-character-set).";
    std::mbstate_t state{};
    char buffer[MB_LEN_MAX];
    if (std::wcrtomb(buffer, Character, &state) == static_cast<size_t>(-1) || IsRawByte(Character))
        return "Not a character of the terminal's " + terminal + ".";
    // utf8mb3 holds the characters of three bytes at most: no emoji.
    if (Character > 0xFFFF && !SameText(Charset, "utf8mb4"))
        return "This character needs utf8mb4; the connection speaks " + connection + ".";
    return {};
}

std::wstring Decode(std::string_view Bytes) {
    std::wstring out;
    out.reserve(Bytes.size());
    std::mbstate_t state{};
    size_t i = 0;
    while (i < Bytes.size()) {
        wchar_t c = 0;
        const size_t n = std::mbrtowc(&c, Bytes.data() + i, Bytes.size() - i, &state);
        if (n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2) || IsRawByte(c)) {
            // Not a character (or one that would read back as a raw byte): the byte alone.
            out.push_back(static_cast<wchar_t>(kRawByteBase + static_cast<unsigned char>(Bytes[i])));
            state = std::mbstate_t{};
            ++i;
        } else {
            // n == 0 is the zero byte, which is one byte long.
            out.push_back(c);
            i += n == 0 ? 1 : n;
        }
    }
    return out;
}

std::string Encode(std::wstring_view Text) {
    std::string out;
    out.reserve(Text.size());
    std::mbstate_t state{};
    char buffer[MB_LEN_MAX];
    for (wchar_t c : Text) {
        if (IsRawByte(c)) {
            out.push_back(static_cast<char>(c - kRawByteBase));
            continue;
        }
        const size_t n = std::wcrtomb(buffer, c, &state);
        if (n == static_cast<size_t>(-1)) {
            // Not in the terminal's character set. The edit line refuses such a character
            // when it is typed (Untypable), and Decode makes none: only text built
            // elsewhere gets here, and it has nothing better to show.
            state = std::mbstate_t{};
            out.push_back('?');
        } else {
            out.append(buffer, n);
        }
    }
    return out;
}

Glyph Show(wchar_t c) {
    if (IsRawByte(c)) return {ByteEscape(static_cast<unsigned>(c - kRawByteBase)), 4};
    switch (c) {
        case L'\n': return {L"\\n", 2};
        case L'\r': return {L"\\r", 2};
        case L'\t': return {L"\\t", 2};
        default: break;
    }
    if (c < 0x20 || c == 0x7F) return {ByteEscape(static_cast<unsigned>(c)), 4};
    const int width = c >= 0x80 && c < 0xA0 ? -1 : ::wcwidth(c);
    if (width < 0) return CodeEscape(c);
    return {std::wstring(1, c), width};
}

std::vector<Glyph> Glyphs(std::wstring_view Text) {
    std::vector<Glyph> out;
    out.reserve(Text.size());
    for (wchar_t c : Text) out.push_back(Show(c));
    return out;
}

int DisplayWidth(std::string_view Bytes) {
    if (PlainAscii(Bytes)) return static_cast<int>(Bytes.size());
    int width = 0;
    for (wchar_t c : Decode(Bytes)) width += Show(c).Width;
    return width;
}

std::string Shown(std::string_view Bytes) {
    if (PlainAscii(Bytes)) return std::string(Bytes);
    std::wstring shown;
    for (wchar_t c : Decode(Bytes)) shown += Show(c).Shown;
    return Encode(shown);
}

std::wstring Fit(std::string_view Bytes, int Width, bool AlignRight) {
    if (Width <= 0) return {};
    std::wstring shown;
    int used = 0;
    // Only as many bytes as could possibly fit are decoded: a long value costs nothing
    // beyond its first columns (a character is at most MB_LEN_MAX bytes and at least
    // zero columns wide, so zero-width characters are the only reason to read further).
    const size_t limit = static_cast<size_t>(Width) * MB_LEN_MAX * 2 + 16;
    const std::wstring text = Decode(Bytes.substr(0, std::min(Bytes.size(), limit)));
    for (wchar_t c : text) {
        Glyph g = Show(c);
        if (used + g.Width > Width) break;
        // A combining character with nothing before it would join the padding or the
        // separator: shown as an escape instead.
        if (g.Width == 0 && shown.empty()) g = CodeEscape(c);
        if (used + g.Width > Width) break;
        shown += g.Shown;
        used += g.Width;
    }
    const std::wstring pad(static_cast<size_t>(Width - used), L' ');
    return AlignRight ? pad + shown : shown + pad;
}

std::string Shorten(const std::string& Bytes, int Width) {
    if (DisplayWidth(Bytes) <= Width) return Bytes;
    // What Fit shows (escapes included) is plain text again once encoded.
    std::wstring shown = Fit(Bytes, std::max(0, Width - 3));
    while (!shown.empty() && shown.back() == L' ') shown.pop_back();
    return Encode(shown) + "...";
}

}  // namespace velmysql::shell::termtext
