/*
 * Exposes a C-style client API over TMySQLDirectClient. Each connection or result handle is simply
 * the object's own address, cast back with reinterpret_cast: mysql_init allocates the object and
 * mysql_close deletes it. A caller sets options on the handle, then connects and sends queries.
 * Rows come back either all at once through mysql_store_result or one read at a time through
 * mysql_use_result, and mysql_fetch_row and mysql_fetch_field step through them. Strings handed
 * back to the caller are first copied into members of the client, so each pointer stays valid
 * until the next call of the same function on that handle, or until close.
 */
#include "velmysql/wire/mysql_direct.h"

#include <cstring>

#include "velmysql/wire/charsets.h"
#include "velmysql/wire/mysql_errors.h"
#include "velmysql/wire/mysql_helpers.h"

namespace velmysql {

namespace {

// Nothing wraps the object, so a handle that did not come from mysql_init is undefined behaviour
// once cast back.
TMySQLDirectClient* Client(MySQLConnectionHandle* h) { return reinterpret_cast<TMySQLDirectClient*>(h); }
MySQLConnectionHandle* Handle(TMySQLDirectClient* c) { return reinterpret_cast<MySQLConnectionHandle*>(c); }
TMySQLDirectResult* Result(MySQLResultHandle* h) { return reinterpret_cast<TMySQLDirectResult*>(h); }

// Null becomes an empty string, so callees cannot tell a null argument from "".
std::string Text(const char* s) { return s ? std::string(s) : std::string(); }

// The constructor installs this factory as the result class, so every result the session makes is
// a TMySQLDirectResult; the static_casts below rely on that.
std::unique_ptr<TMysqlResult> DirectResult(TMysqlClient* session, TResultType kind) {
    return std::make_unique<TMySQLDirectResult>(session, kind);
}

// memcpy reads four bytes without needing alignment; a null argument gives 0, so a null connect
// timeout sets a timeout of 0.
std::uint32_t Read32(const void* arg) {
    std::uint32_t v = 0;
    if (arg != nullptr) std::memcpy(&v, arg, sizeof v);
    return v;
}

// Success maps to 0 and failure to 1, the C API's convention for these calls.
int Status(bool ok) { return ok ? 0 : 1; }

// Only the first byte is read, matching a one-byte C Boolean; null reads as false.
bool Flag(const void* arg) {
    unsigned char on = 0;
    if (arg != nullptr) std::memcpy(&on, arg, 1);
    return on != 0;
}

}  // namespace

// A new client starts with reconnecting and compression off; mysql_options can change both before
// connecting.
TMySQLDirectClient::TMySQLDirectClient() {
    SetResultClass(&DirectResult);
    SetReconnect(false);
    setfcompress(false);
}

// The argument is ignored: a fresh object is always allocated, so nothing the caller passed in
// gets initialised.
MySQLConnectionHandle* mysql_init(MySQLConnectionHandle*) { return Handle(new TMySQLDirectClient()); }

int mysql_options(MySQLConnectionHandle* mysql, int option, const void* arg) {
    if (mysql == nullptr) return 0;
    TMySQLDirectClient* c = Client(mysql);
    // Options not listed fall to default and are ignored, and the function still returns 0.
    switch (option) {
        case MYSQL_OPT_CONNECT_TIMEOUT:
            c->SetConnectTimeout(Read32(arg));
            break;
        case MYSQL_OPT_COMPRESS:
            // The argument is not read: naming this option turns compression on.
            c->setfcompress(true);
            break;
        case MYSQL_OPT_NAMED_PIPE:
            // TrySock is read back by mysql_real_connect and passed to connect.
            c->SetTrySock(true);
            c->SetNamedPipe(true);
            break;
        // Per connection, as the client library keeps them.
        case MYSQL_OPT_READ_TIMEOUT:
            c->SetReadTimeout(Read32(arg));
            break;
        case MYSQL_OPT_WRITE_TIMEOUT:
            c->SetWriteTimeout(Read32(arg));
            break;
        case MYSQL_OPT_RECONNECT: {
            // The C API passes a one-byte Boolean here; 0 turns reconnecting off.
            unsigned char on = 0;
            if (arg != nullptr) std::memcpy(&on, arg, 1);
            c->SetReconnect(on != 0);
            break;
        }
        case MYSQL_OPT_SSL_KEY:
        case MYSQL_OPT_SSL_CERT:
        case MYSQL_OPT_SSL_CA:
        case MYSQL_OPT_SSL_CAPATH:
        case MYSQL_OPT_SSL_CIPHER:
        case MARIADB_OPT_TLS_VERSION: {
            // TlsSettings returns a copy that is edited and then written back; without
            // SetTlsSettings the change would be lost.
            TMysqlTlsSettings t = c->TlsSettings();
            // The chained conditional picks a reference into the copy; any option that is not one
            // of the first five can only be MARIADB_OPT_TLS_VERSION, given the case labels.
            std::string& field = option == MYSQL_OPT_SSL_KEY      ? t.key
                                 : option == MYSQL_OPT_SSL_CERT   ? t.cert
                                 : option == MYSQL_OPT_SSL_CA     ? t.ca
                                 : option == MYSQL_OPT_SSL_CAPATH ? t.capath
                                 : option == MYSQL_OPT_SSL_CIPHER ? t.cipher
                                                                  : t.tlsVersion;
            // A null argument clears the setting to an empty string.
            field = Text(static_cast<const char*>(arg));
            c->SetTlsSettings(t);
            break;
        }
        case MYSQL_OPT_SSL_ENFORCE:
        case MYSQL_OPT_SSL_VERIFY_SERVER_CERT: {
            // Raise the mode only: a stricter mode set before stays.
            TMysqlTlsSettings t = c->TlsSettings();
            const TSslMode wanted = option == MYSQL_OPT_SSL_ENFORCE ? smRequired : smVerifyIdentity;
            // A zero flag leaves the mode as it was, so passing 0 never lowers it either.
            if (Flag(arg) && t.mode < wanted) t.mode = wanted;
            c->SetTlsSettings(t);
            break;
        }
        case VELMYSQL_OPT_SSL_MODE: {
            std::int32_t mode = 0;
            if (arg != nullptr) std::memcpy(&mode, arg, sizeof mode);
            TMysqlTlsSettings t = c->TlsSettings();
            // A value outside the enum's range keeps the previous mode and only marks it invalid;
            // 99, for example, sets modeInvalid and leaves mode unchanged.
            t.modeInvalid = mode < smDisabled || mode > smVerifyIdentity;
            if (!t.modeInvalid) t.mode = static_cast<TSslMode>(mode);
            c->SetTlsSettings(t);
            break;
        }
        case MYSQL_SET_CHARSET_NAME:
            c->SetCharacterSetName(Text(static_cast<const char*>(arg)));
            break;
        case MYSQL_SERVER_PUBLIC_KEY:
            c->SetServerPublicKeyPath(Text(static_cast<const char*>(arg)));
            break;
        case VELMYSQL_OPT_GET_SERVER_PUBLIC_KEY:
            c->SetGetServerPublicKey(Flag(arg));
            break;
        case MYSQL_OPT_MAX_ALLOWED_PACKET: {
            unsigned long bytes = 0;
            if (arg != nullptr) std::memcpy(&bytes, arg, sizeof bytes);
            // Zero is ignored, so the previous packet limit stays.
            if (bytes != 0) c->SetMaxAllowedPacket(bytes);
            break;
        }
        default:
            break;
    }
    return 0;
}

MySQLConnectionHandle* mysql_real_connect(MySQLConnectionHandle* mysql, const char* host, const char* user,
                                          const char* passwd, const char* db, unsigned int port,
                                          const char* unix_socket, unsigned long client_flag) {
    if (mysql == nullptr) return nullptr;
    TMySQLDirectClient* c = Client(mysql);
    // Null strings arrive as empty strings, and whether to try the socket comes from the named
    // pipe option.
    bool ok = c->connect(Text(host), Text(user), Text(passwd), Text(db), port, Text(unix_socket), c->TrySock(),
                         static_cast<std::uint32_t>(client_flag));
    // On failure the handle is still the caller's: it must still be closed, and the error can be
    // read from it.
    return ok ? mysql : nullptr;
}

// Deleting a null handle does nothing.
void mysql_close(MySQLConnectionHandle* mysql) { delete Client(mysql); }

unsigned int mysql_errno(MySQLConnectionHandle* mysql) {
    // With no handle the error number is 1, not 0, so a caller does not see success.
    if (mysql == nullptr) return 1;
    return static_cast<unsigned int>(Client(mysql)->GetLastErrorNo());
}

const char* mysql_error(MySQLConnectionHandle* mysql) {
    if (mysql == nullptr) return nullptr;
    TMySQLDirectClient* c = Client(mysql);
    // Copying into a member keeps the returned pointer valid after the temporary from GetLastError
    // is gone.
    c->errorText = c->GetLastError();
    return c->errorText.c_str();
}

const char* mysql_get_host_info(MySQLConnectionHandle* mysql) {
    // The connection described as the client library describes it; null before one.
    if (mysql == nullptr || !Client(mysql)->GetConnected()) return nullptr;
    TMySQLDirectClient* c = Client(mysql);
    // A named pipe connection gets the local-connection text; any other connection gets the TCP
    // text formatted with the host name.
    c->hostInfoText = c->Net().GetVioType() == VIO_TYPE_NAMEDPIPE
                          ? std::string(ClientErrorText(CR_LOCALHOST_CONNECTION))
                          : FormatClientError(ClientErrorText(CR_TCP_CONNECTION), c->Host().c_str());
    return c->hostInfoText.c_str();
}

const char* mysql_get_client_info() { return TMysqlClient::GetClientInfo(); }

const char* mysql_get_server_info(MySQLConnectionHandle* mysql) {
    if (mysql == nullptr) return nullptr;
    return Client(mysql)->ServerVersion().c_str();
}

unsigned int mysql_get_proto_info(MySQLConnectionHandle* mysql) {
    if (mysql == nullptr) return 0;
    return static_cast<unsigned int>(Client(mysql)->GetProtocol_version());
}

const char* mysql_get_ssl_cipher(MySQLConnectionHandle* mysql) {
    if (mysql == nullptr) return nullptr;
    TMySQLDirectClient* c = Client(mysql);
    // Null when TLS is not in use on the connection.
    if (!c->UseSSL()) return nullptr;
    c->cipherText = c->SslCipher();
    return c->cipherText.c_str();
}

int mysql_ping(MySQLConnectionHandle* mysql) {
    if (mysql == nullptr) return 1;
    return Status(Client(mysql)->ping());
}

unsigned long mysql_thread_id(MySQLConnectionHandle* mysql) {
    if (mysql == nullptr) return 0;
    return Client(mysql)->ThreadId();
}

int mysql_kill(MySQLConnectionHandle* mysql, unsigned long pid) {
    if (mysql == nullptr) return 1;
    return Status(Client(mysql)->kill(static_cast<std::uint32_t>(pid)));
}

const char* mysql_info(MySQLConnectionHandle* mysql) {
    // Null, as from the client library, when the last OK packet had no message.
    if (mysql == nullptr || Client(mysql)->Info().empty()) return nullptr;
    return Client(mysql)->Info().c_str();
}

int mysql_create_db(MySQLConnectionHandle* mysql, const char* db) {
    if (mysql == nullptr) return 1;
    return Status(Client(mysql)->create_db(Text(db)));
}

int mysql_select_db(MySQLConnectionHandle* mysql, const char* db) {
    if (mysql == nullptr) return 1;
    return Status(Client(mysql)->select_db(Text(db)));
}

int mysql_drop_db(MySQLConnectionHandle* mysql, const char* db) {
    if (mysql == nullptr) return 1;
    return Status(Client(mysql)->drop_db(Text(db)));
}

int mysql_real_query(MySQLConnectionHandle* mysql, const char* q, unsigned long length) {
    if (mysql == nullptr) return 1;
    // A null query becomes empty text whatever length says; any nonzero result from realquery
    // becomes 1.
    const std::string_view text = q != nullptr ? std::string_view(q, length) : std::string_view();
    return Client(mysql)->realquery(text) == 0 ? 0 : 1;
}

MySQLResultHandle* mysql_store_result(MySQLConnectionHandle* mysql) {
    if (mysql == nullptr) return nullptr;
    TMySQLDirectClient* c = Client(mysql);
    std::unique_ptr<TMysqlResult> res = c->store_result();
    // This runs before the null check, so it also happens when store_result fails.
    c->Net().net_pack();
    if (!res) return nullptr;
    auto* direct = static_cast<TMySQLDirectResult*>(res.release());
    // Starting at -1 makes the first mysql_fetch_field step to field 0.
    direct->fieldCursor = -1;
    return reinterpret_cast<MySQLResultHandle*>(direct);
}

const char* mysql_sqlstate(MySQLConnectionHandle* mysql) {
    if (mysql == nullptr) return nullptr;
    TMySQLDirectClient* c = Client(mysql);
    c->sqlstateText = c->GetSqlState();
    return c->sqlstateText.c_str();
}

unsigned int mysql_warning_count(MySQLConnectionHandle* mysql) {
    if (mysql == nullptr) return 0;
    return Client(mysql)->WarningCount();
}

unsigned int mysql_field_count(MySQLConnectionHandle* mysql) {
    if (mysql == nullptr) return 0;
    return Client(mysql)->LastFieldCount();
}

char mysql_more_results(MySQLConnectionHandle* mysql) {
    if (mysql == nullptr) return 0;
    return Client(mysql)->more_results() ? 1 : 0;
}

int mysql_next_result(MySQLConnectionHandle* mysql) {
    if (mysql == nullptr) return -1;
    return Client(mysql)->next_result();
}

MySQLResultHandle* mysql_use_result(MySQLConnectionHandle* mysql) {
    if (mysql == nullptr) return nullptr;
    std::unique_ptr<TMysqlResult> res = Client(mysql)->use_result();
    if (!res) return nullptr;
    // Every result of a TMySQLDirectClient is made by DirectResult.
    auto* direct = static_cast<TMySQLDirectResult*>(res.release());
    direct->fieldCursor = -1;
    return reinterpret_cast<MySQLResultHandle*>(direct);
}

void mysql_free_result(MySQLResultHandle* result) { delete Result(result); }

unsigned int mysql_num_fields(MySQLResultHandle* result) {
    if (result == nullptr) return 0;
    return Result(result)->FieldCount();
}

std::uint64_t mysql_num_rows(MySQLResultHandle* result) {
    if (result == nullptr) return 0;
    return Result(result)->RowCount();
}

MySQLLengths mysql_fetch_lengths(MySQLResultHandle* result) {
    if (result == nullptr) return nullptr;
    TMySQLDirectResult* r = Result(result);
    r->SetHasLengths(true);
    return r->Lengths();
}

const TMysql_FieldDef* mysql_fetch_field(MySQLResultHandle* result) {
    if (result == nullptr) return nullptr;
    TMySQLDirectResult* r = Result(result);
    // The cursor is advanced before the lookup, so with a fresh result the first call returns
    // FieldDef(0).
    if (r->fieldCursor >= static_cast<std::int32_t>(r->FieldCount())) return nullptr;
    ++r->fieldCursor;
    return r->FieldDef(r->fieldCursor);
}

MySQLRow mysql_fetch_row(MySQLResultHandle* result) {
    if (result == nullptr) return nullptr;
    TMySQLDirectResult* r = Result(result);
    // A result with no rows, or one already at its end, answers null without reading.
    if (r->RowCount() == 0 || r->Eof()) return nullptr;
    // mysql_use_result has read the first row and left Bof set: it is answered without a read.
    if (!r->Bof()) r->Next();
    MySQLRow row = r->Eof() ? nullptr : r->CurrentRow();
    // Clearing Bof makes every later call advance with Next.
    r->SetBof(false);
    return row;
}

unsigned long mysql_real_escape_string(MySQLConnectionHandle* mysql, char* to, const char* from,
                                       unsigned long length) {
    // A null source is treated as empty text, so only a terminator is written.
    const std::string_view text(from != nullptr ? from : "", from != nullptr ? length : 0);
    // With a handle, escaping follows the connection's character set and the server's
    // NO_BACKSLASH_ESCAPES status; without one, EscapeStr is used.
    std::string escaped =
        mysql != nullptr ? EscapeString(text, Client(mysql)->Charset(),
                                        (Client(mysql)->ServerStatus() & SERVER_STATUS_NO_BACKSLASH_ESCAPES) != 0)
                         : EscapeStr(text);
    // The caller's buffer must hold the escaped text plus a terminating 0; the return value counts
    // the text only.
    std::memcpy(to, escaped.data(), escaped.size());
    to[escaped.size()] = '\0';
    return static_cast<unsigned long>(escaped.size());
}

std::uint64_t mysql_insert_id(MySQLConnectionHandle* mysql) {
    if (mysql == nullptr) return 0;
    return Client(mysql)->InsertId();
}

// Nothing is sent; this always reports success.
int mysql_refresh(MySQLConnectionHandle*, unsigned int) { return 0; }

int mysql_set_character_set(MySQLConnectionHandle* mysql, const char* csname) {
    if (mysql == nullptr) return 1;
    TMySQLDirectClient* c = Client(mysql);
    const std::string name = Text(csname);
    // A refused name sets the error on the channel and sends no query.
    if (const std::string refusal = CharsetNameRefusal(name); !refusal.empty()) {
        c->Net().Setlast_errorno(CR_CANT_READ_CHARSET);
        c->Net().Setlast_error(refusal);
        return 1;
    }
    const TMysqlCharset* cs = FindMysqlCharset(name);
    // The name was checked above: it is one word of letters and digits.
    if (c->realquery("SET NAMES " + std::string(cs->name)) != 0) return 1;
    // A reconnect asks for it too; a server without session tracking is taken at its word.
    c->SetCharacterSetName(cs->name);
    c->NoteCharacterSet(*cs);
    return 0;
}

const char* mysql_character_set_name(MySQLConnectionHandle* mysql) {
    if (mysql == nullptr) return nullptr;
    // The name comes from the character set the client last recorded, which
    // mysql_set_character_set updates after its SET NAMES succeeds.
    return Client(mysql)->Charset().name;
}

std::uint64_t mysql_affected_rows(MySQLConnectionHandle* mysql) {
    if (mysql == nullptr) return 0;
    return Client(mysql)->AffectedRows();
}

}  // namespace velmysql
