/*
 * Escapes text for a quoted literal: NUL, tab, newline and carriage return become a backslash and
 * a letter. Both quotes and the backslash get a backslash in front. Other bytes pass unchanged.
 */
#include "velmysql/wire/mysql_helpers.h"

namespace velmysql {

char EscapeCharOf(unsigned char c) {
    switch (c) {
        case 0: return '0';
        case 9: return 't';
        case 10: return 'n';
        case 13: return 'r';
        case '"': return '"';
        case '\'': return '\'';
        case '\\': return '\\';
        default: return 0;
    }
}

// Counting first lets the output be reserved once. For example, a'b needs one extra byte and comes
// out as a\'b.
std::string EscapeStr(std::string_view text) {
    size_t extra = 0;
    for (unsigned char c : text)
        if (EscapeCharOf(c) != 0) ++extra;
    std::string out;
    out.reserve(text.size() + extra);
    for (unsigned char c : text) {
        char e = EscapeCharOf(c);
        if (e != 0) {
            out.push_back('\\');
            out.push_back(e);
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

}  // namespace velmysql
