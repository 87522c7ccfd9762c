/*
 * Knows the character sets a server may name, finds them by name regardless of case, and escapes
 * string literals without splitting a multibyte character. EscapeString uses the plain EscapeStr
 * when backslashes are allowed and the set cannot contain ASCII trail bytes. Otherwise it walks
 * the bytes, copying whole characters measured by MbCharLength and escaping the remaining bytes
 * one by one. IsMbLeadByte and MbCharLength hold the lead and trail byte ranges for each multibyte
 * kind, and the unknown kind treats every byte from 0x80 up as a lead.
 */
#include "velmysql/wire/charsets.h"

#include <cctype>

#include "velmysql/wire/mysql_errors.h"
#include "velmysql/wire/mysql_helpers.h"

namespace velmysql {

namespace {

// The character sets of MySQL 8.0 and MariaDB 10.11 with the number of their default
// collation (utf8mb4 announces utf8mb4_general_ci, 45, which every server that has
// utf8mb4 knows).
constexpr TMysqlCharset kCharsets[] = {
    {"big5", 1, ckBig5, 40100},        {"dec8", 3, ckSingleByte, 40100},   {"cp850", 4, ckSingleByte, 40100},
    {"hp8", 6, ckSingleByte, 40100},   {"koi8r", 7, ckSingleByte, 40100},  {"latin1", 8, ckSingleByte, 40100},
    {"latin2", 9, ckSingleByte, 40100}, {"swe7", 10, ckSingleByte, 40100}, {"ascii", 11, ckSingleByte, 40100},
    {"ujis", 12, ckEucJp, 40100},      {"sjis", 13, ckSjis, 40100},        {"hebrew", 16, ckSingleByte, 40100},
    {"tis620", 18, ckSingleByte, 40100}, {"euckr", 19, ckEucKr, 40100},    {"koi8u", 22, ckSingleByte, 40100},
    {"gb2312", 24, ckGb2312, 40100},   {"greek", 25, ckSingleByte, 40100}, {"cp1250", 26, ckSingleByte, 40100},
    {"gbk", 28, ckGbk, 40100},         {"latin5", 30, ckSingleByte, 40100}, {"armscii8", 32, ckSingleByte, 40100},
    {"utf8mb3", 33, ckUtf8, 40100},    {"ucs2", 35, ckWide, 40100},        {"cp866", 36, ckSingleByte, 40100},
    {"keybcs2", 37, ckSingleByte, 40100}, {"macce", 38, ckSingleByte, 40100}, {"macroman", 39, ckSingleByte, 40100},
    {"cp852", 40, ckSingleByte, 40100}, {"latin7", 41, ckSingleByte, 40100}, {"utf8mb4", 45, ckUtf8, 50503},
    {"cp1251", 51, ckSingleByte, 40100}, {"utf16", 54, ckWide, 50503},     {"utf16le", 56, ckWide, 50601},
    {"cp1256", 57, ckSingleByte, 40100}, {"cp1257", 59, ckSingleByte, 40100}, {"utf32", 60, ckWide, 50503},
    {"binary", 63, ckSingleByte, 40100}, {"geostd8", 92, ckSingleByte, 40100}, {"cp932", 95, ckSjis, 50003},
    {"eucjpms", 97, ckEucJp, 50003},   {"gb18030", 248, ckGb18030, 50704},
};

// Both bounds are inclusive.
bool In(unsigned char c, unsigned char low, unsigned char high) { return c >= low && c <= high; }

bool SameName(std::string_view a, std::string_view b) {
    // Only a is lowered, so b must already be lower case, as the table names and "utf8" are:
    // "UTF8MB4" matches "utf8mb4".
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
    return true;
}

// Multibyte sets where a character may contain a byte below 128 (0x5C above all): only
// there can a byte-by-byte escape change what the server reads.
bool HasAsciiTrailBytes(TMysqlCharsetKind kind) {
    // ckUnknown is included, so a set that cannot be identified is escaped byte by byte.
    return kind == ckBig5 || kind == ckSjis || kind == ckGbk || kind == ckGb18030 || kind == ckEucKr ||
           kind == ckUnknown;
}

// ckUnknown is not excluded here, so it counts as multibyte.
bool IsMultibyte(TMysqlCharsetKind kind) { return kind != ckSingleByte && kind != ckUtf8 && kind != ckWide; }

}  // namespace

const TMysqlCharset* FindMysqlCharset(std::string_view name) {
    // "utf8" in any case is looked up as utf8mb3.
    if (SameName(name, "utf8")) name = "utf8mb3";
    for (const TMysqlCharset& cs : kCharsets)
        if (SameName(name, cs.name)) return &cs;
    return nullptr;
}

// Dereferenced without a check; this relies on utf8mb4 being in kCharsets.
const TMysqlCharset& DefaultMysqlCharset() { return *FindMysqlCharset("utf8mb4"); }

const TMysqlCharset& UnknownMysqlCharset() {
    // Its kind is ckUnknown, so IsMbLeadByte treats any high byte as a lead and EscapeString takes
    // the byte-by-byte path.
    static constexpr TMysqlCharset unknown{"", 0, ckUnknown, 0};
    return unknown;
}

// An empty result means the name is accepted. Unknown names get the CR_CANT_READ_CHARSET client
// text, and the four wide sets are refused as client sets.
std::string CharsetNameRefusal(const std::string& name) {
    const TMysqlCharset* cs = FindMysqlCharset(name);
    if (cs == nullptr) return FormatClientError(ClientErrorText(CR_CANT_READ_CHARSET), name.c_str(), "compiled_in");
    if (cs->kind == ckWide) return "Character set '" + name + "' cannot be used as a client character set";
    return {};
}

// Single-byte, UTF-8 and wide kinds fall to the default and have no lead bytes.
bool IsMbLeadByte(const TMysqlCharset& cs, unsigned char c) {
    switch (cs.kind) {
        case ckBig5: return In(c, 0xA1, 0xF9);
        case ckSjis: return In(c, 0x81, 0x9F) || In(c, 0xE0, 0xFC);
        case ckGbk:
        case ckGb18030:
        case ckEucKr: return In(c, 0x81, 0xFE);
        case ckEucJp: return c == 0x8E || c == 0x8F || In(c, 0xA1, 0xFE);
        case ckGb2312: return In(c, 0xA1, 0xF7);
        case ckUnknown: return c >= 0x80;
        default: return false;
    }
}

// 0 means no valid multibyte character starts at p, as with a lead byte in the last position or a
// bad trail byte. The caller then handles that byte alone.
unsigned MbCharLength(const TMysqlCharset& cs, const unsigned char* p, const unsigned char* end) {
    if (!IsMultibyte(cs.kind) || end - p < 2 || !IsMbLeadByte(cs, p[0])) return 0;
    const unsigned char t = p[1];
    switch (cs.kind) {
        case ckBig5: return In(t, 0x40, 0x7E) || In(t, 0xA1, 0xFE) ? 2 : 0;
        case ckSjis: return In(t, 0x40, 0x7E) || In(t, 0x80, 0xFC) ? 2 : 0;
        case ckGbk: return In(t, 0x40, 0x7E) || In(t, 0x80, 0xFE) ? 2 : 0;
        case ckGb18030:
            if (In(t, 0x40, 0x7E) || In(t, 0x80, 0xFE)) return 2;
            // The four-byte form needs four bytes left and each of its later bytes in its own
            // range; otherwise the result is 0.
            return In(t, 0x30, 0x39) && end - p >= 4 && In(p[2], 0x81, 0xFE) && In(p[3], 0x30, 0x39) ? 4 : 0;
        case ckEucJp:
            if (p[0] == 0x8E) return In(t, 0xA1, 0xDF) ? 2 : 0;
            // The three-byte form starts with 0x8F and needs three bytes left.
            if (p[0] == 0x8F) return end - p >= 3 && In(t, 0xA1, 0xFE) && In(p[2], 0xA1, 0xFE) ? 3 : 0;
            return In(t, 0xA1, 0xFE) ? 2 : 0;
        case ckEucKr: return In(t, 0x41, 0x5A) || In(t, 0x61, 0x7A) || In(t, 0x81, 0xFE) ? 2 : 0;
        case ckGb2312: return In(t, 0xA1, 0xFE) ? 2 : 0;
        default: return 0;
    }
}

std::string EscapeString(std::string_view text, const TMysqlCharset& cs, bool noBackslashEscapes) {
    const bool multibyte = IsMultibyte(cs.kind);
    // The fast path: plain escaping cannot split a character here.
    if (!noBackslashEscapes && !(multibyte && HasAsciiTrailBytes(cs.kind))) return EscapeStr(text);
    std::string out;
    out.reserve(text.size() + text.size() / 8 + 2);
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        if (multibyte) {
            // A whole character is copied unescaped, even if one of its trail bytes equals a quote
            // or a backslash.
            if (const unsigned n = MbCharLength(cs, p, end); n > 1) {
                out.append(reinterpret_cast<const char*>(p), n);
                p += n;
                continue;
            }
            // A lead byte that does not start a valid character is written with a backslash before
            // it.
            if (!noBackslashEscapes && IsMbLeadByte(cs, *p)) {
                out += '\\';
                out += static_cast<char>(*p++);
                continue;
            }
        }
        // Under noBackslashEscapes only the single quote is doubled, so "it's" becomes "it''s";
        // every other byte passes through unchanged.
        const char escape = noBackslashEscapes ? (*p == '\'' ? '\'' : 0) : EscapeCharOf(*p);
        if (escape != 0) {
            out += noBackslashEscapes ? '\'' : '\\';
            out += escape;
        } else {
            out += static_cast<char>(*p);
        }
        ++p;
    }
    return out;
}

}  // namespace velmysql
