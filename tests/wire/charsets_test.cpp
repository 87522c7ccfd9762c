// Escaping for a connection's character set and sql_mode, without a server: each literal
// below is what the server's lexer, cutting the text into characters of that set, reads
// back as the original bytes. The live tests check the same against real servers.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "velmysql/wire/charsets.h"

namespace velmysql {
namespace {

std::string Bytes(const char* s, std::size_t n) { return std::string(s, n); }

TEST(Charsets, NamesAndCollations) {
    const struct {
        const char* name;
        const char* found;  // null: unknown
        unsigned collation;
    } cases[] = {
        {"utf8mb4", "utf8mb4", 45}, {"UTF8MB4", "utf8mb4", 45}, {"utf8", "utf8mb3", 33},
        {"latin1", "latin1", 8},    {"gbk", "gbk", 28},         {"cp932", "cp932", 95},
        {"gb18030", "gb18030", 248}, {"binary", "binary", 63},  {"utf8mb5", nullptr, 0},
        {"", nullptr, 0},           {"latin1 ", nullptr, 0},
    };
    for (const auto& c : cases) {
        const TMysqlCharset* cs = FindMysqlCharset(c.name);
        if (c.found == nullptr) {
            EXPECT_EQ(cs, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(cs, nullptr) << c.name;
        EXPECT_STREQ(cs->name, c.found);
        EXPECT_EQ(cs->collation, c.collation) << c.name;
    }
    EXPECT_STREQ(DefaultMysqlCharset().name, "utf8mb4");
    EXPECT_EQ(FindMysqlCharset("ucs2")->kind, ckWide);
}

TEST(Charsets, EscapeStringTable) {
    const std::string all = Bytes("a'b\\c\"d\0e\tf\ng\rh\x1a\xff", 16);
    const struct {
        const char* charset;  // "" for the stand-in of an unknown set
        bool noBackslashEscapes;
        std::string in, out;
    } cases[] = {
        // Single-byte sets and UTF-8: byte by byte; under NO_BACKSLASH_ESCAPES only the quote.
        {"latin1", false, all, Bytes("a\\'b\\\\c\\\"d\\0e\\tf\\ng\\rh\x1a\xff", 23)},
        {"utf8mb4", false, all, Bytes("a\\'b\\\\c\\\"d\\0e\\tf\\ng\\rh\x1a\xff", 23)},
        {"utf8mb4", true, all, Bytes("a''b\\c\"d\0e\tf\ng\rh\x1a\xff", 17)},
        {"utf8mb4", false, "\xe6\x9d\xb1\xe4\xba\xac", "\xe6\x9d\xb1\xe4\xba\xac"},
        {"utf8mb4", false, "", ""},
        // gbk: 0xBF5C is one character, so its 0x5C is no backslash; 0xBF before a quote
        // is no character, so it gets a backslash of its own and cannot swallow the one
        // that escapes the quote.
        {"gbk", false, "\xbf'", "\\\xbf\\'"},
        {"gbk", false, "\xbf\\", "\xbf\\"},
        {"gbk", false, "\xbf\\'", "\xbf\\\\'"},
        {"gbk", false, "\xbf", "\\\xbf"},
        {"gbk", false, "\xbf\n", "\\\xbf\\n"},
        {"gbk", false, "\x81\x40x'", "\x81\x40x\\'"},
        {"gbk", true, "\xbf'", "\xbf''"},
        {"gbk", true, "\xbf\\'", "\xbf\\''"},
        // sjis and cp932: 0x955C is a character (its second byte is the backslash).
        {"sjis", false, "\x95\\", "\x95\\"},
        {"sjis", false, "\x95'", "\\\x95\\'"},
        {"cp932", false, "\x95\\\x95'", "\x95\\\\\x95\\'"},
        {"sjis", false, "\xa0'", "\xa0\\'"},  // 0xA0 is a single character in sjis
        // big5: lead bytes 0xA1-0xF9.
        {"big5", false, "\xa4\\", "\xa4\\"},
        {"big5", false, "\xa4'", "\\\xa4\\'"},
        {"big5", false, "\x90'", "\x90\\'"},
        // gb18030: four-byte characters carry digits; a lead byte and a digit alone are none.
        {"gb18030", false, "\x81\x30\x81\x30'", "\x81\x30\x81\x30\\'"},
        {"gb18030", false, "\x81\x30'", "\\\x81" "0\\'"},
        {"gb18030", false, "\xbf\\", "\xbf\\"},
        // ujis: every byte of a character is above 127; only the usual escapes apply.
        {"ujis", false, "\xa4\xa2'", "\xa4\xa2\\'"},
        {"eucjpms", true, "\x8f\xa1\xa1'", "\x8f\xa1\xa1''"},
        // A set the server named that is unknown here: every byte above 127 is escaped.
        {"", false, "\xc3'", "\\\xc3\\'"},
        {"", true, "\xc3'", "\xc3''"},
    };
    for (const auto& c : cases) {
        const TMysqlCharset& cs = c.charset[0] != '\0' ? *FindMysqlCharset(c.charset) : UnknownMysqlCharset();
        EXPECT_EQ(EscapeString(c.in, cs, c.noBackslashEscapes), c.out)
            << c.charset << (c.noBackslashEscapes ? " NO_BACKSLASH_ESCAPES" : "") << " escaping "
            << ::testing::PrintToString(c.in);
    }
}

// How the server reads a quoted literal of a statement in character set cs: multibyte
// characters whole, backslash escapes unless NO_BACKSLASH_ESCAPES, a doubled quote as one.
// Absent when a quote ends the literal before its end (the rest would be SQL).
std::optional<std::string> ServerReadsLiteral(const std::string& body, const TMysqlCharset& cs, bool noBackslash) {
    const std::string query = body + "'";  // the closing quote is there when the server looks ahead
    const auto* p = reinterpret_cast<const unsigned char*>(query.data());
    const auto* end = p + query.size();
    const std::size_t n = body.size();
    std::string out;
    for (std::size_t i = 0; i < n;) {
        if (const unsigned l = MbCharLength(cs, p + i, end); l > 1) {
            out.append(query, i, l);
            i += l;
            continue;
        }
        const char c = query[i];
        if (c == '\\' && !noBackslash) {
            if (i + 1 >= n) return std::nullopt;  // the backslash would take the closing quote
            const char e = query[i + 1];
            out += e == '0' ? '\0' : e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e == 'Z' ? '\x1a' : e;
            i += 2;
        } else if (c == '\'') {
            if (i + 1 >= n || query[i + 1] != '\'') return std::nullopt;
            out += '\'';
            i += 2;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// Random texts of the bytes that matter (quotes, backslashes, lead and trail bytes of every
// multibyte set, digits of gb18030's four-byte characters): the server reads each escaped
// text back as the original in every set and mode.
TEST(Charsets, EscapedTextsReadBackAsWritten) {
    static constexpr char kAscii[] = "'\\\"\0\n\r\x1a 09a@";
    const std::string alphabet = std::string(kAscii, sizeof kAscii - 1) + "\x30\x39\x40\x5c\x7e\x7f\x80\x81\x8e\x8f\x95"
                                 "\x9f\xa0\xa1\xa4\xbf\xdf\xe0\xf7\xf9\xfc\xfe\xff";
    std::uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    for (const char* name : {"gbk", "big5", "sjis", "cp932", "gb18030", "ujis", "eucjpms", "euckr", "gb2312",
                             "utf8mb4", "latin1"}) {
        const TMysqlCharset& cs = *FindMysqlCharset(name);
        for (int round = 0; round < 3000; ++round) {
            std::string text;
            for (std::size_t k = next() % 12; k > 0; --k) text += alphabet[next() % alphabet.size()];
            for (bool noBackslash : {false, true}) {
                const std::optional<std::string> read = ServerReadsLiteral(EscapeString(text, cs, noBackslash), cs, noBackslash);
                ASSERT_TRUE(read.has_value()) << name << " " << ::testing::PrintToString(text);
                ASSERT_EQ(*read, text) << name << (noBackslash ? " NO_BACKSLASH_ESCAPES " : " ")
                                       << ::testing::PrintToString(text);
            }
        }
    }
}

TEST(Charsets, MultibyteCharacterLengths) {
    const struct {
        const char* charset;
        std::string bytes;
        unsigned length;
    } cases[] = {
        {"gbk", "\x81\x40", 2},      {"gbk", "\x81\x7f", 0},       {"gbk", "\x81", 0},
        {"gbk", "\x80\x40", 0},      {"big5", "\xf9\xfe", 2},      {"big5", "\xfa\x40", 0},
        {"sjis", "\xe0\x40", 2},     {"sjis", "\xa0\x40", 0},      {"gb18030", "\x81\x39\xfe\x39", 4},
        {"gb18030", "\x81\x39\xfe", 0}, {"ujis", "\x8e\xa1", 2},   {"ujis", "\x8e\xe0", 0},
        {"ujis", "\x8f\xa1\xa1", 3}, {"euckr", "\x81\x41", 2},     {"latin1", "\xe4\xe4", 0},
        {"utf8mb4", "\xc3\xa4", 0},
    };
    for (const auto& c : cases) {
        const auto* p = reinterpret_cast<const unsigned char*>(c.bytes.data());
        EXPECT_EQ(MbCharLength(*FindMysqlCharset(c.charset), p, p + c.bytes.size()), c.length)
            << c.charset << " " << ::testing::PrintToString(c.bytes);
    }
}

}  // namespace
}  // namespace velmysql
