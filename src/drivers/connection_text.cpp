// The character set each connection speaks and the escaping that follows it. A value is
// escaped for the connection its statement runs on: a byte that is a quote to one
// character set is half a character to another (gbk reads 0xBF 0x5C as one character, so
// a backslash put before a quote after 0xBF would free the quote), and a backslash is an
// escape only where the session's sql_mode lacks NO_BACKSLASH_ESCAPES.

#include <cctype>
#include <initializer_list>

#include "velmysql/drivers/connect_options.h"
#include "velmysql/drivers/mysql_base.h"
#include "velmysql/drivers/version_number.h"

namespace velmysql {

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }
bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Whether the words stand at sql[at] in this order, any letter case, each separated from
// the next by blanks and the last one ending there; at is the end of the match then.
bool WordsAt(std::string_view sql, std::size_t& at, std::initializer_list<std::string_view> words) {
    std::size_t i = at;
    bool firstWord = true;
    for (std::string_view word : words) {
        if (!firstWord) {
            const std::size_t blanks = i;
            while (i < sql.size() && IsBlank(sql[i])) ++i;
            if (i == blanks) return false;
        }
        firstWord = false;
        if (sql.size() - i < word.size()) return false;
        for (char c : word)
            if (Lower(sql[i++]) != c) return false;
    }
    if (i < sql.size() && IsWordChar(sql[i])) return false;
    at = i;
    return true;
}

}  // namespace

// Read in place: every statement passes here, and a statement may be megabytes long.
bool MayChangeCharacterSet(std::string_view sql) {
    for (std::size_t i = 0; i < sql.size(); ++i) {
        const char c = Lower(sql[i]);
        if (c != 's' && c != 'c') continue;
        // "set" begins a word; the variable may follow "@@" or "session.".
        if (c == 's' && i > 0 && IsWordChar(sql[i - 1])) continue;
        std::size_t at = i;
        if (c == 'c' ? WordsAt(sql, at, {"character_set_client"})
                     : WordsAt(sql, at, {"set", "names"}) || WordsAt(sql, at, {"set", "character", "set"}) ||
                           WordsAt(sql, at, {"set", "charset"}))
            return true;
    }
    return false;
}

std::string TMySQLBase::ConnectionCharacterSet() {
    if (auto named = ParseConnectOptions(OptionLines()).characterSet; named && !named->empty()) return *named;
    if (!characterSet_.empty()) return characterSet_;
    return DefaultMysqlCharset().name;
}

std::string TMySQLBase::ClientCharsetName(MySQLConnectionHandle* handle) {
    if (handle == nullptr || api_.mysql_character_set_name == nullptr) return {};
    const char* name = api_.mysql_character_set_name(handle);
    return name != nullptr ? std::string(name) : std::string();
}

const TMysqlCharset& TMySQLBase::CharsetOf(MySQLConnectionHandle* handle) {
    const TMysqlCharset* asked = nullptr;
    {
        std::lock_guard<std::mutex> lock(textLock_);
        auto it = connectionText_.find(handle);
        if (it != connectionText_.end()) {
            // Changed by a statement and not asked yet: assume the worst.
            if (it->second.stale) return UnknownMysqlCharset();
            if (it->second.reread != nullptr) return *it->second.reread;
            asked = it->second.asked;
        }
    }
    if (handle != nullptr && api_.mysql_character_set_name != nullptr) {
        const TMysqlCharset* cs = FindMysqlCharset(ClientCharsetName(handle));
        return cs != nullptr ? *cs : UnknownMysqlCharset();
    }
    if (asked != nullptr) return *asked;
    if (handle == nullptr) {
        // No connection yet: the set connections will be opened with.
        const TMysqlCharset* cs = FindMysqlCharset(ConnectionCharacterSet());
        if (cs != nullptr) return *cs;
    }
    return UnknownMysqlCharset();
}

bool TMySQLBase::NoBackslashEscapes(MySQLConnectionHandle* handle) {
    if (handle == nullptr) return false;
    // Every client library escapes a quote by the connection's server status: "\'"
    // normally, "''" (or a refusal, all bits set) under NO_BACKSLASH_ESCAPES. Asking it
    // costs no round trip and needs no access to the client's internals.
    char out[3] = {0, 0, 0};
    const unsigned long n = api_.mysql_real_escape_string(handle, out, "'", 1);
    return !(n == 2 && out[0] == '\\');
}

std::string TMySQLBase::CharacterSetName(MySQLConnectionHandle* handle) {
    EnsureLoaded();
    if (handle == nullptr) return {};
    return CharsetOf(handle).name;
}

std::string TMySQLBase::EscapeStr(std::string_view text) { return EscapeStr(ownConnection_, text); }

std::string TMySQLBase::EscapeStr(MySQLConnectionHandle* handle, std::string_view text) {
    EnsureLoaded();
    ReReadIfStale(handle);
    return EscapeString(text, CharsetOf(handle), NoBackslashEscapes(handle));
}

TMySQLEscapeContext TMySQLBase::EscapeContext(MySQLConnectionHandle* handle) {
    EnsureLoaded();
    ReReadIfStale(handle);
    return {CharsetOf(handle).name, NoBackslashEscapes(handle)};
}

void TMySQLBase::AdoptEscapeContext(MySQLConnectionHandle* handle, const TMySQLEscapeContext& context) {
    if (handle == nullptr) return;
    const TMySQLEscapeContext now = EscapeContext(handle);
    auto run = [&](const std::string& sql) {
        MySQLResultHandle* result = OpenQuery(handle, sql);
        CloseQuery(result);
    };
    if (now.CharacterSet != context.CharacterSet) {
        // Only a name of the table reaches the statement: it is letters and digits.
        const TMysqlCharset* cs = FindMysqlCharset(context.CharacterSet);
        if (cs == nullptr) MySQLError(this, nullptr, -1, "Unknown character set '" + context.CharacterSet + "'");
        run(std::string("set names ") + cs->name);
    }
    if (now.NoBackslashEscapes != context.NoBackslashEscapes) {
        run(context.NoBackslashEscapes
                ? "set session sql_mode = concat(@@sql_mode, ',NO_BACKSLASH_ESCAPES')"
                : "set session sql_mode = trim(both ',' from replace(concat(',', @@sql_mode, ','), "
                  "',NO_BACKSLASH_ESCAPES,', ','))");
        // The server status of the reply tells the client; the escaping below reads it.
    }
}

void TMySQLBase::ReReadCharacterSet(MySQLConnectionHandle* handle) {
    static constexpr std::string_view kAsk = "select @@character_set_client";
    const TMysqlCharset* found = &UnknownMysqlCharset();
    if (api_.mysql_real_query(handle, kAsk.data(), static_cast<unsigned long>(kAsk.size())) == 0) {
        if (MySQLResultHandle* result = api_.mysql_use_result(handle)) {
            MySQLRow row = api_.mysql_fetch_row(result);
            if (row != nullptr && row[0] != nullptr) {
                if (const TMysqlCharset* cs = FindMysqlCharset(row[0])) found = cs;
            }
            // Drains the rest, so the connection is in step again.
            api_.mysql_free_result(result);
        }
    }
    // A failed question leaves the set unknown: escaping then assumes the worst.
    std::lock_guard<std::mutex> lock(textLock_);
    ConnectionText& text = connectionText_[handle];
    text.reread = found;
    text.stale = false;
}

void TMySQLBase::ReReadIfStale(MySQLConnectionHandle* handle) {
    if (handle == nullptr) return;
    {
        std::lock_guard<std::mutex> lock(textLock_);
        auto it = connectionText_.find(handle);
        if (it == connectionText_.end() || !it->second.stale) return;
    }
    {
        // Not while a result of the connection is still being read.
        std::lock_guard<std::mutex> lock(resultsLock_);
        for (const auto& [result, connection] : resultConnections_)
            if (connection == handle) return;
    }
    ReReadCharacterSet(handle);
}

void TMySQLBase::NoteOpened(MySQLConnectionHandle* handle, const std::string& characterSet) {
    const TMysqlCharset* asked = FindMysqlCharset(characterSet);
    {
        std::lock_guard<std::mutex> lock(textLock_);
        connectionText_[handle] = ConnectionText{asked, nullptr, false};
    }
    if (KnowsLoginCharacterSet()) return;
    // A server before 4.1 has one character set and no variable to ask.
    const int version = MySQLVersionNumber(ServerInfo(handle));
    if (version < 40100) return;
    if (asked != nullptr && version < asked->sinceVersion) {
        // The server did not know the set the login announced and fell back to its own
        // default, while the client library believes in what it asked for: both are put
        // on the nearest set the server knows.
        const TMysqlCharset* fallback = FindMysqlCharset(asked->kind == ckUtf8 ? "utf8mb3" : "latin1");
        if (api_.mysql_set_character_set != nullptr && api_.mysql_set_character_set(handle, fallback->name) == 0) {
            std::lock_guard<std::mutex> lock(textLock_);
            connectionText_[handle].asked = fallback;
            return;
        }
        ReReadCharacterSet(handle);
        return;
    }
    // A client without the entry cannot tell what it speaks.
    if (api_.mysql_character_set_name == nullptr) ReReadCharacterSet(handle);
}

void TMySQLBase::NoteClosed(MySQLConnectionHandle* handle) {
    std::lock_guard<std::mutex> lock(textLock_);
    connectionText_.erase(handle);
}

void TMySQLBase::FollowCharacterSet(MySQLConnectionHandle* handle, const std::string& clientNameBefore,
                                    bool resultOpen) {
    if (api_.mysql_character_set_name != nullptr && ClientCharsetName(handle) != clientNameBefore) {
        // The client followed the change itself: its name is right again.
        std::lock_guard<std::mutex> lock(textLock_);
        auto it = connectionText_.find(handle);
        if (it != connectionText_.end()) it->second = ConnectionText{it->second.asked, nullptr, false};
        return;
    }
    if (!resultOpen) {
        ReReadCharacterSet(handle);
        return;
    }
    std::lock_guard<std::mutex> lock(textLock_);
    connectionText_[handle].stale = true;
}

}  // namespace velmysql
