#pragma once
// The character sets a connection can speak: their names, the collation number the login
// packet announces for each, and, for the multibyte sets whose characters may hold ASCII
// bytes (big5, cp932, gb18030, gbk, sjis, ...), how the server's lexer cuts a text into
// characters. Escaping has to cut the same way: a byte the server reads as the second half
// of a character is not a quote or a backslash to it, whatever its value.

#include <cstdint>
#include <string>
#include <string_view>

namespace velmysql {

// How the bytes of a character set form characters, as far as escaping cares.
enum TMysqlCharsetKind : std::uint8_t {
    ckSingleByte,  // every byte one character (latin1, ascii, binary, ...)
    ckUtf8,        // UTF-8: every byte of a multibyte character is above 127
    ckBig5,
    ckSjis,  // sjis and cp932
    ckGbk,
    ckGb18030,
    ckEucJp,  // ujis and eucjpms
    ckEucKr,
    ckGb2312,
    ckWide,     // ucs2, utf16, utf16le, utf32: no client may speak them
    ckUnknown,  // a set the server named that this library does not know: any byte above
                // 127 may begin a character, so such bytes are escaped where they can be
};

struct TMysqlCharset {
    const char* name;
    // The default collation's number: what the login packet announces.
    std::uint16_t collation;
    TMysqlCharsetKind kind;
    // The oldest server version (major * 10000 + minor * 100 + patch) that knows it.
    int sinceVersion;
};

// The character set of a name (letters in any case; "utf8" is utf8mb3, as the servers
// read it), or null for a name this library does not know.
const TMysqlCharset* FindMysqlCharset(std::string_view name);
// The set every connection speaks unless told otherwise: utf8mb4.
const TMysqlCharset& DefaultMysqlCharset();
// Stands for a set the server named that is not in the table (name empty, kind ckUnknown).
const TMysqlCharset& UnknownMysqlCharset();

// Why a client cannot speak the named set (unknown here, or one no client may speak, such
// as ucs2): the text of error 2019. Empty when it can.
std::string CharsetNameRefusal(const std::string& name);

// The length of the multibyte character that starts at p (2 to 4), or 0 when the bytes
// there are not one in this character set (always 0 for single-byte sets and UTF-8).
unsigned MbCharLength(const TMysqlCharset& cs, const unsigned char* p, const unsigned char* end);
// True for a byte that begins a multibyte character in this set (whether or not the
// bytes after it complete one).
bool IsMbLeadByte(const TMysqlCharset& cs, unsigned char c);

// Escapes text for a quoted string literal on a connection that speaks cs. Multibyte
// characters are copied whole. With backslash escapes: NUL, tab, LF, CR, both quotes and
// the backslash become two-character escapes, and a byte that looks like the start of a
// multibyte character without being one is preceded by a backslash (otherwise the server
// could join it with the escape that follows into one character). With
// NO_BACKSLASH_ESCAPES: a single quote is doubled and every other byte is copied.
// No quotes are added.
std::string EscapeString(std::string_view text, const TMysqlCharset& cs, bool noBackslashEscapes);

}  // namespace velmysql
