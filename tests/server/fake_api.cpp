#include "server/fake_api.h"

#include <cstring>
#include <memory>

#include "velmysql/wire/mysql_ct.h"

namespace velmysql::testing {

namespace {

// The one world every fake function reads; ResetFake assigns a fresh value to it, so a reference
// taken from Fake() earlier still points at the live world.
FakeApiWorld world;

// Per-handle state; errNo and error are set only by a failed connect or select_db, and nothing
// here clears them afterwards.
struct Conn {
    unsigned errNo = 0;
    std::string error;
    std::vector<FakeRow> pending;  // rows of the last statement, until mysql_use_result
    // Tells "the statement had an entry with no rows" apart from "the statement had no entry",
    // because FakeUseResult answers null only in the second case.
    bool hasResult = false;
};

// Owns the rows of one result; next is the read cursor. values and lengths are rebuilt on each
// fetch, so the row and lengths handed out stay valid only until the next fetch or until the
// result is freed.
struct Result {
    std::vector<FakeRow> rows;
    size_t next = 0;
    std::vector<char*> values;
    std::vector<unsigned long> lengths;
};

// Every handle passed in was made by FakeInit or FakeUseResult, so casting back yields the type it
// was made from.
Conn* C(MySQLConnectionHandle* h) { return reinterpret_cast<Conn*>(h); }
Result* R(MySQLResultHandle* r) { return reinterpret_cast<Result*>(r); }

// Ignores its argument and always allocates a new Conn; each one must later reach FakeClose, or
// ServerTest's TearDown reports the open handle.
MySQLConnectionHandle* FakeInit(MySQLConnectionHandle*) {
    ++world.openHandles;
    return reinterpret_cast<MySQLConnectionHandle*>(new Conn);
}
int FakeOptions(MySQLConnectionHandle*, int option, const void* arg) {
    if (option == MYSQL_SET_CHARSET_NAME) world.charset = static_cast<const char*>(arg);
    return 0;
}
// Records the attempt before checking connectFails, with null strings stored as empty. On failure
// it answers null but leaves the Conn allocated, so the caller still has to close h.
MySQLConnectionHandle* FakeRealConnect(MySQLConnectionHandle* h, const char* host, const char* user, const char* pw,
                                   const char* db, unsigned port, const char*, unsigned long flags) {
    world.connects.push_back({host ? host : "", user ? user : "", pw ? pw : "", db ? db : "", port, flags});
    if (world.connectFails) {
        C(h)->errNo = 2003;
        C(h)->error = "Can't connect to MySQL server";
        return nullptr;
    }
    return h;
}
void FakeClose(MySQLConnectionHandle* h) {
    --world.openHandles;
    delete C(h);
}
unsigned FakeErrno(MySQLConnectionHandle* h) { return C(h)->errNo; }
const char* FakeError(MySQLConnectionHandle* h) { return C(h)->error.c_str(); }
const char* FakeHostInfo(MySQLConnectionHandle*) { return "fake via TCP/IP"; }
const char* FakeClientInfo() { return world.clientInfo.c_str(); }
const char* FakeServerInfo(MySQLConnectionHandle*) { return world.serverInfo.c_str(); }
unsigned FakeProtoInfo(MySQLConnectionHandle*) { return 10; }
int FakePing(MySQLConnectionHandle*) { return 0; }
unsigned long FakeThreadId(MySQLConnectionHandle*) { return 7; }
int FakeKill(MySQLConnectionHandle*, unsigned long) { return 0; }
const char* FakeInfo(MySQLConnectionHandle*) { return nullptr; }
// Logs "select_db NAME" into the same list as statements, so tests see database selection and SQL
// in their true order.
int FakeSelectDb(MySQLConnectionHandle* h, const char* db) {
    world.calls.push_back(std::string("select_db ") + db);
    if (world.missingDatabases.count(db)) {
        C(h)->errNo = 1049;
        C(h)->error = std::string("Unknown database '") + db + "'";
        return 1;
    }
    return 0;
}
// Takes the text by length and looks it up exactly, whitespace and semicolon included. Each call
// replaces the pending rows, so a result that was never fetched is dropped, and it always reports
// success.
int FakeRealQuery(MySQLConnectionHandle* h, const char* q, unsigned long n) {
    std::string sql(q, n);
    world.calls.push_back(sql);
    auto it = world.results.find(sql);
    C(h)->hasResult = it != world.results.end();
    C(h)->pending = C(h)->hasResult ? it->second : std::vector<FakeRow>{};
    return 0;
}
// Moving the rows out and clearing the flag means a second mysql_use_result for the same statement
// answers null.
MySQLResultHandle* FakeUseResult(MySQLConnectionHandle* h) {
    if (!C(h)->hasResult) return nullptr;
    auto* r = new Result;
    r->rows = std::move(C(h)->pending);
    C(h)->hasResult = false;
    return reinterpret_cast<MySQLResultHandle*>(r);
}
void FakeFreeResult(MySQLResultHandle* r) { delete R(r); }
unsigned FakeNumFields(MySQLResultHandle*) { return 1; }
std::uint64_t FakeNumRows(MySQLResultHandle* r) { return R(r)->rows.size(); }
// Before the first fetch the vector is empty, so the pointer it answers is not usable.
MySQLLengths FakeFetchLengths(MySQLResultHandle* r) { return R(r)->lengths.data(); }
const TMysql_FieldDef* FakeFetchField(MySQLResultHandle*) { return nullptr; }
// For a row {"ab", nullopt} this yields values {pointer to "ab", nullptr} and lengths {2, 0}; past
// the last row it answers null.
MySQLRow FakeFetchRow(MySQLResultHandle* res) {
    Result* r = R(res);
    if (r->next >= r->rows.size()) return nullptr;
    FakeRow& row = r->rows[r->next++];
    r->values.clear();
    r->lengths.clear();
    for (auto& v : row) {
        r->values.push_back(v ? v->data() : nullptr);
        r->lengths.push_back(v ? v->size() : 0);
    }
    return r->values.data();
}
// Escapes only single quotes, each with a backslash: "it's" becomes "it\'s" and 5 is returned, so
// the target must hold up to 2n+1 bytes.
unsigned long FakeEscape(MySQLConnectionHandle*, char* to, const char* from, unsigned long n) {
    unsigned long o = 0;
    for (unsigned long i = 0; i < n; ++i) {
        if (from[i] == '\'') to[o++] = '\\';
        to[o++] = from[i];
    }
    to[o] = '\0';
    return o;
}
std::uint64_t FakeInsertId(MySQLConnectionHandle*) { return 0; }
int FakeRefresh(MySQLConnectionHandle*, unsigned) { return 0; }
std::uint64_t FakeAffectedRows(MySQLConnectionHandle*) { return 0; }
const char* FakeCharsetName(MySQLConnectionHandle*) { return world.charset.c_str(); }
// Notes each change so tests can see how often, and to what, the component set the character set.
int FakeSetCharset(MySQLConnectionHandle*, const char* name) {
    world.charset = name;
    world.charsetCalls.push_back(name);
    return 0;
}

}  // namespace

FakeApiWorld& Fake() { return world; }
void ResetFake() { world = FakeApiWorld{}; }

// The base bindings are made first and then overwritten one by one; any entry not assigned here
// keeps its base binding.
void FakeApiDriver::Bind() {
    TMySQLBase::Bind();
    api_.mysql_init = FakeInit;
    api_.mysql_options = FakeOptions;
    api_.mysql_real_connect = FakeRealConnect;
    api_.mysql_close = FakeClose;
    api_.mysql_errno = FakeErrno;
    api_.mysql_error = FakeError;
    api_.mysql_get_host_info = FakeHostInfo;
    api_.mysql_get_client_info = FakeClientInfo;
    api_.mysql_get_server_info = FakeServerInfo;
    api_.mysql_get_proto_info = FakeProtoInfo;
    api_.mysql_ping = FakePing;
    api_.mysql_thread_id = FakeThreadId;
    api_.mysql_kill = FakeKill;
    api_.mysql_info = FakeInfo;
    api_.mysql_select_db = FakeSelectDb;
    api_.mysql_real_query = FakeRealQuery;
    api_.mysql_use_result = FakeUseResult;
    api_.mysql_free_result = FakeFreeResult;
    api_.mysql_num_fields = FakeNumFields;
    api_.mysql_num_rows = FakeNumRows;
    api_.mysql_fetch_lengths = FakeFetchLengths;
    api_.mysql_fetch_field = FakeFetchField;
    api_.mysql_fetch_row = FakeFetchRow;
    api_.mysql_real_escape_string = FakeEscape;
    api_.mysql_insert_id = FakeInsertId;
    api_.mysql_refresh = FakeRefresh;
    api_.mysql_affected_rows = FakeAffectedRows;
    api_.mysql_character_set_name = FakeCharsetName;
    api_.mysql_set_character_set = FakeSetCharset;
}

}  // namespace velmysql::testing
