#pragma once
// The wire client behind the MySQL C-API-shaped entry points of the C-API operation table.
// A connection handle is a TMySQLDirectClient, a result handle a TMySQLDirectResult; the
// functions convert between the C API's conventions (NUL-terminated texts, 0/1 status
// answers, null for absent) and the wire client's. Every function answers a neutral value
// for an absent handle and never reaches the wire client then.
//
// The functions have C++ linkage inside namespace velmysql, so a program may link a MySQL
// client library beside this one.

#include <cstdint>
#include <string>

#include "velmysql/wire/mysql_capi.h"
#include "velmysql/wire/mysql_client.h"
#include "velmysql/wire/mysql_result.h"

namespace velmysql {

class TMySQLDirectClient : public TMysqlClient {
public:
    TMySQLDirectClient();
    // The copy of the last error text handed out by mysql_error; keeps it alive.
    std::string errorText;
    // The copy of the cipher name handed out by mysql_get_ssl_cipher.
    std::string cipherText;
    // The copy of the SQLSTATE handed out by mysql_sqlstate.
    std::string sqlstateText;
    // The copy of the connection's description handed out by mysql_get_host_info.
    std::string hostInfoText;
};

class TMySQLDirectResult : public TMysqlResult {
public:
    using TMysqlResult::TMysqlResult;
    // The index of the descriptor mysql_fetch_field returned last; -1 before the first.
    std::int32_t fieldCursor = -1;
};

// Server status bit: the server takes backslashes literally inside string literals.
inline constexpr std::uint32_t SERVER_STATUS_NO_BACKSLASH_ESCAPES = 512;

MySQLConnectionHandle* mysql_init(MySQLConnectionHandle* mysql);
int mysql_options(MySQLConnectionHandle* mysql, int option, const void* arg);
// Answers the handle on success (the C API's convention), null on failure.
MySQLConnectionHandle* mysql_real_connect(MySQLConnectionHandle* mysql, const char* host, const char* user,
                                          const char* passwd, const char* db, unsigned int port,
                                          const char* unix_socket, unsigned long client_flag);
void mysql_close(MySQLConnectionHandle* mysql);
unsigned int mysql_errno(MySQLConnectionHandle* mysql);
const char* mysql_error(MySQLConnectionHandle* mysql);
const char* mysql_get_host_info(MySQLConnectionHandle* mysql);
const char* mysql_get_client_info();
const char* mysql_get_server_info(MySQLConnectionHandle* mysql);
unsigned int mysql_get_proto_info(MySQLConnectionHandle* mysql);
// The TLS cipher of the connection (e.g. "TLS_AES_256_GCM_SHA384"); null without TLS.
const char* mysql_get_ssl_cipher(MySQLConnectionHandle* mysql);
int mysql_ping(MySQLConnectionHandle* mysql);
unsigned long mysql_thread_id(MySQLConnectionHandle* mysql);
int mysql_kill(MySQLConnectionHandle* mysql, unsigned long pid);
const char* mysql_info(MySQLConnectionHandle* mysql);
int mysql_create_db(MySQLConnectionHandle* mysql, const char* db);
int mysql_select_db(MySQLConnectionHandle* mysql, const char* db);
int mysql_drop_db(MySQLConnectionHandle* mysql, const char* db);
// Sends exactly `length` bytes of q, zero bytes included.
int mysql_real_query(MySQLConnectionHandle* mysql, const char* q, unsigned long length);
MySQLResultHandle* mysql_use_result(MySQLConnectionHandle* mysql);
void mysql_free_result(MySQLResultHandle* result);
unsigned int mysql_num_fields(MySQLResultHandle* result);
std::uint64_t mysql_num_rows(MySQLResultHandle* result);
MySQLLengths mysql_fetch_lengths(MySQLResultHandle* result);
const TMysql_FieldDef* mysql_fetch_field(MySQLResultHandle* result);
MySQLRow mysql_fetch_row(MySQLResultHandle* result);
// Escapes exactly `length` bytes of from into to (room for 2 * length + 1 bytes), adds a
// terminating 0 and answers the escaped length. The escaping follows the connection: its
// character set and its server status (NO_BACKSLASH_ESCAPES); without a connection the
// backslash escapes apply, byte by byte.
unsigned long mysql_real_escape_string(MySQLConnectionHandle* mysql, char* to, const char* from,
                                       unsigned long length);
std::uint64_t mysql_insert_id(MySQLConnectionHandle* mysql);
int mysql_refresh(MySQLConnectionHandle* mysql, unsigned int options);
std::uint64_t mysql_affected_rows(MySQLConnectionHandle* mysql);
// Sends SET NAMES with the character set and makes it the connection's (and that of its
// reconnects): 0 on success, non-zero with the connection's error on failure (2019 for a
// name the client does not know).
int mysql_set_character_set(MySQLConnectionHandle* mysql, const char* csname);
// The name of the character set the server reads the connection's statements in.
const char* mysql_character_set_name(MySQLConnectionHandle* mysql);
// All rows of the pending result read at once; null when the statement returned no rows
// or on failure (the error then is the connection's).
MySQLResultHandle* mysql_store_result(MySQLConnectionHandle* mysql);
// The five-character SQLSTATE of the connection's last error ("00000" when there is
// none, "HY000" for an error of this client); null without a connection.
const char* mysql_sqlstate(MySQLConnectionHandle* mysql);
// The warnings of the last statement; 0 without a connection.
unsigned int mysql_warning_count(MySQLConnectionHandle* mysql);
// The columns of the last statement's result (0 for one without rows); 0 without a
// connection.
unsigned int mysql_field_count(MySQLConnectionHandle* mysql);
// 1 while another result of the last statement text follows the one read to its end.
char mysql_more_results(MySQLConnectionHandle* mysql);
// Reads the next result's reply: 0 read (mysql_use_result or mysql_store_result then
// give its rows, or null for a statement without rows), -1 no more results, a positive
// number on failure (the error is the connection's).
int mysql_next_result(MySQLConnectionHandle* mysql);

}  // namespace velmysql
