/*
 * Implements a MySQL driver whose calls all go through a table of function pointers (api_); the
 * base Bind only resets the client version, and a driver's own Bind fills in the entries. Most
 * methods return 0, empty or false for a null handle, and turn a non-zero library result into an
 * EMySQLError through MySQLError. Open checks the character-set option, applies the connect
 * options parsed from the option lines, and makes the first handle opened while none is held the
 * driver's own connection. Closing that connection unloads the driver. OpenQuery records which
 * connection each result came from in a mutex-guarded map, which RetrieveRow and CloseQuery read.
 */
#include "velmysql/drivers/mysql_base.h"

#include <dlfcn.h>

#include "velmysql/drivers/connect_options.h"
#include "velmysql/drivers/identifiers.h"
#include "velmysql/drivers/version_number.h"
#include "drivers/text_helpers.h"
#include "velmysql/wire/mysql_errors.h"
#include "velmysql/wire/mysql_tls.h"

namespace velmysql {

namespace {

// Turns a null C string from the library into an empty string, since constructing std::string from
// a null pointer is undefined.
std::string Text(const char* s) { return s ? std::string(s) : std::string(); }

}  // namespace

// Builds the message MySQLError uses when mysql_real_connect fails; the lines are joined with CR
// LF.
std::string ConnectFailureText(const std::string& user, const std::string& host, unsigned int port,
                               const std::string& database) {
    return "Could not connect to mysql server using:\r\nUser: " + user + "\r\nHost:" + host + "\r\n" +
           "Port:" + std::to_string(port) + "\r\nDB:" + database + "\r\n" +
           "Please check the following:\r\n" +
           "> MySQL Server is running on the host and port specified and that you can access it through "
           "possible firewalls\r\n" +
           "> If the server is available and on a remote machine, check that this username (with password) "
           "may access it from a remote IP, see MySQL Manual (Security)";
}

// The option text is split into lines and stored; connect options are parsed from those lines
// again at each Open.
TMySQLBase::TMySQLBase(std::string_view optionText) : reservedWords_(&MySQLReservedWordText()) {
    SetOptions(drivers_detail::SplitLines(optionText));
}

TMySQLBase::~TMySQLBase() { Shutdown(); }

// Close on the driver's own connection already unloads the driver, so the UnLoad that follows runs
// only when there was no such connection.
void TMySQLBase::Shutdown() noexcept {
    try {
        if (ownConnection_ != nullptr) {
            // A copy is passed because Close takes the pointer by reference and sets it to null.
            MySQLConnectionHandle* own = ownConnection_;
            Close(own);
        }
        if (loaded_) UnLoad();
    } catch (...) {
        // A destructor cannot report; the state is cleared below either way.
    }
    ownConnection_ = nullptr;
    loaded_ = false;
}

void TMySQLBase::SetOptions(const TStrings& lines) { options_.Assign(lines); }

// Copies the lines into a TStringList so both overloads store options the same way.
void TMySQLBase::SetOptions(const std::vector<std::string>& lines) {
    TStringList list;
    for (const std::string& line : lines) list.Add(line);
    SetOptions(list);
}

// Returns a copy of the stored lines; Open and ApplyConnectOptions call it each time, so option
// changes take effect at the next connect.
std::vector<std::string> TMySQLBase::OptionLines() const {
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(options_.Count()));
    for (int i = 0; i < options_.Count(); ++i) lines.push_back(options_.Line(i));
    return lines;
}

// Looks up a symbol in a module opened with dlopen; a null module yields null instead of a dlsym
// call.
void* TMySQLBase::FindProc(void* module, const char* name) { return module ? dlsym(module, name) : nullptr; }

// Loading again first unloads, which closes the driver's own connection; loaded_ is set before the
// virtual Bind so the table is filled for a loaded driver.
void TMySQLBase::Load() {
    if (loaded_) UnLoad();
    loaded_ = true;
    Bind();
}

void TMySQLBase::UnLoad() {
    if (!loaded_) return;
    // A connection still held here would otherwise be lost with its socket and memory.
    if (ownConnection_ != nullptr && api_.mysql_close != nullptr) {
        MySQLConnectionHandle* own = ownConnection_;
        // The member is cleared before mysql_close so the driver never holds a handle that is
        // being freed.
        ownConnection_ = nullptr;
        api_.mysql_close(own);
    }
    loaded_ = false;
    ownConnection_ = nullptr;
    // Reset so Open reads the client version again from the next library bound.
    clientVersion_ = 0;
}

void TMySQLBase::Bind() { clientVersion_ = 0; }

// Hook run after mysql_init and before the connect options; it does nothing here.
void TMySQLBase::PrepareConnection(MySQLConnectionHandle*) {}

// Passes -1 and an empty message: with a driver given, MySQLError takes the number, text and
// SQLSTATE from the handle. It always throws.
void TMySQLBase::RaiseHandleError(MySQLConnectionHandle* handle) { MySQLError(this, handle, -1, "", -1, -1); }

int TMySQLBase::ErrorNo(MySQLConnectionHandle* handle) {
    EnsureLoaded();
    if (handle == nullptr) return 0;
    return static_cast<int>(api_.mysql_errno(handle));
}

std::string TMySQLBase::ErrorMsg(MySQLConnectionHandle* handle) {
    EnsureLoaded();
    if (handle == nullptr) return {};
    return Text(api_.mysql_error(handle));
}

std::string TMySQLBase::SQLState(MySQLConnectionHandle* handle) {
    EnsureLoaded();
    // mysql_sqlstate and mysql_warning_count may be unbound, so a missing entry yields the empty
    // or zero answer rather than a call through null.
    if (handle == nullptr || api_.mysql_sqlstate == nullptr) return {};
    return Text(api_.mysql_sqlstate(handle));
}

unsigned int TMySQLBase::WarningCount(MySQLConnectionHandle* handle) {
    EnsureLoaded();
    if (handle == nullptr || api_.mysql_warning_count == nullptr) return 0;
    return api_.mysql_warning_count(handle);
}

// The character set is applied on every connect; every other option is applied only when its line
// was given.
void TMySQLBase::ApplyConnectOptions(MySQLConnectionHandle* handle, const std::string& characterSet) {
    MySQLConnectOptions o = ParseConnectOptions(OptionLines());
    api_.mysql_options(handle, MYSQL_SET_CHARSET_NAME, characterSet.c_str());
    // The pointers point into o, which lives until this method returns, after each mysql_options
    // call.
    if (o.connectTimeout) api_.mysql_options(handle, MYSQL_OPT_CONNECT_TIMEOUT, &*o.connectTimeout);
    if (o.readTimeout) api_.mysql_options(handle, MYSQL_OPT_READ_TIMEOUT, &*o.readTimeout);
    if (o.writeTimeout) api_.mysql_options(handle, MYSQL_OPT_WRITE_TIMEOUT, &*o.writeTimeout);
    if (o.pipe) {
        std::uint32_t zero = 0;
        api_.mysql_options(handle, MYSQL_OPT_NAMED_PIPE, &zero);
    }
    if (o.reconnect) {
        // Passed as 0 or 1: client libraries read this option as a one-byte Boolean, so any
        // other non-zero number could read as 0.
        std::uint32_t on = *o.reconnect != 0 ? 1 : 0;
        api_.mysql_options(handle, MYSQL_OPT_RECONNECT, &on);
    }
    if (o.maxAllowedPacket) {
        // Passed as an unsigned long, the width the client library reads.
        unsigned long bytes = static_cast<unsigned long>(*o.maxAllowedPacket);
        api_.mysql_options(handle, MYSQL_OPT_MAX_ALLOWED_PACKET, &bytes);
    }
    // Each pair binds an option number to a reference into o; an absent value is skipped.
    const struct {
        int option;
        const std::optional<std::string>& value;
    } texts[] = {{MYSQL_OPT_SSL_CA, o.sslCa},         {MYSQL_OPT_SSL_CAPATH, o.sslCapath},
                 {MYSQL_OPT_SSL_CERT, o.sslCert},     {MYSQL_OPT_SSL_KEY, o.sslKey},
                 {MYSQL_OPT_SSL_CIPHER, o.sslCipher}, {MARIADB_OPT_TLS_VERSION, o.tlsVersion},
                 {MYSQL_SERVER_PUBLIC_KEY, o.serverPublicKey}};
    for (const auto& t : texts)
        if (t.value) api_.mysql_options(handle, t.option, t.value->c_str());
    if (o.getServerPublicKey) {
        // Passed as one byte, unlike the reconnect option above, which is passed as four.
        const unsigned char on = *o.getServerPublicKey ? 1 : 0;
        api_.mysql_options(handle, VELMYSQL_OPT_GET_SERVER_PUBLIC_KEY, &on);
    }
    if (o.sslMode) {
        // Client libraries know enforcement and verification as two Booleans (the
        // verification checks the name too); the wire client takes the mode itself,
        // last, so that it stands as given.
        const unsigned char on = 1;
        // The comparisons depend on the order of the mode values: a mode at or above smVerifyCa
        // also passes the smRequired test, so both Booleans are set.
        if (*o.sslMode >= smRequired) api_.mysql_options(handle, MYSQL_OPT_SSL_ENFORCE, &on);
        if (*o.sslMode >= smVerifyCa) api_.mysql_options(handle, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &on);
        const std::int32_t mode = *o.sslMode;
        api_.mysql_options(handle, VELMYSQL_OPT_SSL_MODE, &mode);
    }
}

// Order matters: option checks, mysql_init, the PrepareConnection hook, connect options, then the
// connect itself. Any failure after mysql_init closes the new handle and rethrows.
MySQLConnectionHandle* TMySQLBase::Open(const std::string& host, const std::string& user,
                                        const std::string& password, unsigned int port,
                                        std::uint32_t clientFlags, const std::string& database) {
    EnsureLoaded();
    // Checked before anything is made: a key that merely looks like the character-set
    // setting, or a set no client can speak, would leave the connection speaking another
    // set than the one meant.
    if (auto key = MisnamedCharsetKey(OptionLines()))
        throw EMySQLError(CR_CANT_READ_CHARSET, "Unknown option '" + *key +
                                                    "': the connection's character set is chosen with "
                                                    "default-character-set");
    // A non-empty refusal text means the chosen set cannot be used; it becomes the error message.
    const std::string characterSet = ConnectionCharacterSet();
    if (const std::string refusal = CharsetNameRefusal(characterSet); !refusal.empty())
        throw EMySQLError(CR_CANT_READ_CHARSET, refusal);
    MySQLConnectionHandle* handle = api_.mysql_init(nullptr);
    // MySQLError throws, so a null handle never reaches the lines below.
    if (handle == nullptr) MySQLError(this, nullptr, -1, "Could not initialize mysql driver.", -1, -1);
    // Only a handle opened while none is owned becomes the own connection; later handles are left
    // for the caller to close.
    if (ownConnection_ == nullptr) ownConnection_ = handle;
    try {
        // Read once per load, since UnLoad sets clientVersion_ back to 0.
        if (clientVersion_ == 0) clientVersion_ = MySQLVersionNumber(ClientInfo());
        PrepareConnection(handle);
        ApplyConnectOptions(handle, characterSet);
        if (api_.mysql_real_connect(handle, host.c_str(), user.c_str(), password.c_str(), database.c_str(), port,
                                    nullptr, clientFlags) == nullptr)
            MySQLError(this, handle, -1, ConnectFailureText(user, host, port, database), -1, -1);
        // Read from the own connection, not from handle: opening a second handle refreshes
        // serverVersion_ from the first one.
        serverVersion_ = MySQLVersionNumber(ServerInfo(ownConnection_));
        NoteOpened(handle, characterSet);
    } catch (...) {
        NoteClosed(handle);
        if (ownConnection_ == handle) ownConnection_ = nullptr;
        try {
            api_.mysql_close(handle);
        } catch (...) {
            // A library without mysql_close: the first failure is the one to report.
        }
        throw;
    }
    return handle;
}

std::string TMySQLBase::Info() { return ClientInfo(); }

// Does nothing for a null handle or an unloaded driver. Closing the own connection unloads the
// driver; the caller's pointer is set to null in every case that reaches mysql_close.
void TMySQLBase::Close(MySQLConnectionHandle*& handle) {
    if (handle == nullptr || !loaded_) return;
    NoteClosed(handle);
    api_.mysql_close(handle);
    if (handle == ownConnection_) {
        ownConnection_ = nullptr;
        // ownConnection_ is already null, so UnLoad does not close the handle a second time.
        UnLoad();
        serverVersion_ = 0;
    }
    handle = nullptr;
}

std::string TMySQLBase::ClientInfo() {
    EnsureLoaded();
    return Text(api_.mysql_get_client_info());
}

std::string TMySQLBase::HostInfo(MySQLConnectionHandle* handle) {
    EnsureLoaded();
    if (handle == nullptr) return "No server connection";
    return Text(api_.mysql_get_host_info(handle));
}

std::string TMySQLBase::ServerInfo(MySQLConnectionHandle* handle) {
    // "-1" means no server text, and Compose in mysql_error.cpp checks for it. There is no
    // EnsureLoaded call, so error composition can call this on an unloaded driver.
    if (handle == nullptr || !loaded_) return "-1";
    return Text(api_.mysql_get_server_info(handle));
}

std::string TMySQLBase::SslCipher(MySQLConnectionHandle* handle) {
    // Empty when there is no handle, no loaded library or no bound entry.
    if (handle == nullptr || !loaded_ || api_.mysql_get_ssl_cipher == nullptr) return {};
    return Text(api_.mysql_get_ssl_cipher(handle));
}

unsigned int TMySQLBase::ProtoInfo(MySQLConnectionHandle* handle) {
    EnsureLoaded();
    if (handle == nullptr) return 0;
    return api_.mysql_get_proto_info(handle);
}

// False only for a null handle; a failed ping throws, so any answer that returns is true.
// CreateDatabase, SelectDatabase, DropDatabase and Refresh follow the same pattern.
bool TMySQLBase::Ping(MySQLConnectionHandle* handle) {
    EnsureLoaded();
    if (handle == nullptr) return false;
    if (api_.mysql_ping(handle) != 0) RaiseHandleError(handle);
    return true;
}

unsigned long TMySQLBase::ThreadID(MySQLConnectionHandle* handle) {
    EnsureLoaded();
    if (handle == nullptr) return 0;
    return api_.mysql_thread_id(handle);
}

// A non-zero result from mysql_kill raises the handle's error.
void TMySQLBase::Kill(MySQLConnectionHandle* handle, unsigned long threadId) {
    EnsureLoaded();
    if (handle == nullptr) return;
    if (api_.mysql_kill(handle, threadId) != 0) RaiseHandleError(handle);
}

std::string TMySQLBase::QueryInfo(MySQLConnectionHandle* handle) {
    // Returns "-1" on a null handle or an unloaded driver, like ServerInfo.
    if (handle == nullptr || !loaded_) return "-1";
    return Text(api_.mysql_info(handle));
}

bool TMySQLBase::CreateDatabase(MySQLConnectionHandle* handle, const std::string& name) {
    EnsureLoaded();
    if (handle == nullptr) return false;
    if (api_.mysql_create_db(handle, name.c_str()) != 0) RaiseHandleError(handle);
    return true;
}

bool TMySQLBase::SelectDatabase(MySQLConnectionHandle* handle, const std::string& name) {
    EnsureLoaded();
    if (handle == nullptr) return false;
    if (api_.mysql_select_db(handle, name.c_str()) != 0) RaiseHandleError(handle);
    return true;
}

bool TMySQLBase::DropDatabase(MySQLConnectionHandle* handle, const std::string& name) {
    EnsureLoaded();
    if (handle == nullptr) return false;
    if (api_.mysql_drop_db(handle, name.c_str()) != 0) RaiseHandleError(handle);
    return true;
}

// Returns a streaming result, a fully stored earlier result, or null for statements without rows.
// Each result returned is mapped to its connection until CloseQuery.
MySQLResultHandle* TMySQLBase::OpenQuery(MySQLConnectionHandle* handle, std::string_view sql) {
    EnsureLoaded();
    if (handle == nullptr) return nullptr;
    // A statement that may change the character set is followed, where the client cannot
    // follow it itself, so that values are escaped for the set the server reads.
    const bool follow = MayChangeCharacterSet(sql) && !ReportsCharacterSetChanges(handle);
    // The client set name before the statement, which FollowCharacterSet compares against
    // afterwards.
    const std::string clientNameBefore = follow ? ClientCharsetName(handle) : std::string();
    // The length is passed explicitly, so the text need not be NUL-terminated at sql.size().
    if (api_.mysql_real_query(handle, sql.data(), static_cast<unsigned long>(sql.size())) != 0) {
        // Asked later, not now: the question would replace the error being reported.
        if (follow) FollowCharacterSet(handle, clientNameBefore, true);
        RaiseHandleError(handle);
    }
    // Results followed by more are read whole: the connection reaches the next one only
    // after the rows of this one. The last result with rows is kept.
    MySQLResultHandle* kept = nullptr;
    auto dropKept = [&] {
        if (kept != nullptr) api_.mysql_free_result(kept);
        kept = nullptr;
    };
    // Example: with two SELECTs sent together, the first is stored in kept and mysql_next_result
    // moves on. mysql_use_result then opens the second, and kept is freed. For a CALL whose
    // trailing status has no rows, the stored SELECT is what gets returned.
    while (MoreResults(handle) && api_.mysql_store_result != nullptr && api_.mysql_next_result != nullptr) {
        MySQLResultHandle* stored = api_.mysql_store_result(handle);
        // A null result without an error number means a statement without rows, and the loop goes
        // on.
        if (stored == nullptr && api_.mysql_errno(handle) != 0) {
            dropKept();
            RaiseHandleError(handle);
        }
        if (stored != nullptr) {
            dropKept();
            kept = stored;
        }
        // mysql_next_result answers 0 for another result, -1 for none and a positive number for an
        // error.
        if (api_.mysql_next_result(handle) > 0) {
            dropKept();
            RaiseHandleError(handle);
        }
    }
    MySQLResultHandle* result = api_.mysql_use_result(handle);
    // No result and an error: reading the rows could not start (the statement itself
    // succeeded); that is a failure, not a statement without rows.
    if (result == nullptr && api_.mysql_errno(handle) != 0) {
        dropKept();
        RaiseHandleError(handle);
    }
    // When the last result has no rows, the last stored one is returned; otherwise the stored one
    // is freed.
    if (result == nullptr) result = kept;
    else dropKept();
    if (result != nullptr) {
        std::lock_guard<std::mutex> lock(resultsLock_);
        resultConnections_[result] = handle;
    }
    if (follow) FollowCharacterSet(handle, clientNameBefore, result != nullptr);
    return result;
}

bool TMySQLBase::MoreResults(MySQLConnectionHandle* handle) {
    EnsureLoaded();
    if (handle == nullptr || api_.mysql_more_results == nullptr) return false;
    return api_.mysql_more_results(handle) != 0;
}

// True when another result was reached; -1 (no more results) gives false, and an error throws.
bool TMySQLBase::NextResult(MySQLConnectionHandle* handle) {
    EnsureLoaded();
    if (handle == nullptr || api_.mysql_next_result == nullptr) return false;
    const int r = api_.mysql_next_result(handle);
    if (r > 0) RaiseHandleError(handle);
    return r == 0;
}

// The mapping is erased before mysql_free_result, so the freed address maps to no connection if it
// is reused. A result not made by OpenQuery passes a null connection to ReReadIfStale.
void TMySQLBase::CloseQuery(MySQLResultHandle*& result) {
    if (result == nullptr) return;
    EnsureLoaded();
    MySQLConnectionHandle* handle = nullptr;
    {
        std::lock_guard<std::mutex> lock(resultsLock_);
        auto it = resultConnections_.find(result);
        if (it != resultConnections_.end()) handle = it->second;
        resultConnections_.erase(result);
    }
    api_.mysql_free_result(result);
    result = nullptr;
    ReReadIfStale(handle);
}

unsigned int TMySQLBase::RetrieveColCount(MySQLResultHandle* result) {
    EnsureLoaded();
    if (result == nullptr) return 0;
    return api_.mysql_num_fields(result);
}

std::uint64_t TMySQLBase::RetrieveRowCount(MySQLResultHandle* result) {
    EnsureLoaded();
    if (result == nullptr) return 0;
    return api_.mysql_num_rows(result);
}

MySQLRow TMySQLBase::RetrieveRow(MySQLResultHandle* result) {
    EnsureLoaded();
    if (result == nullptr) return nullptr;
    MySQLRow row = api_.mysql_fetch_row(result);
    if (row != nullptr) return row;
    // No row: the end of the result, or a read that failed (an error packet from the
    // server in the middle of the rows, a lost connection). The C API tells the two apart
    // only through the connection's error number.
    MySQLConnectionHandle* handle = nullptr;
    {
        std::lock_guard<std::mutex> lock(resultsLock_);
        auto it = resultConnections_.find(result);
        if (it != resultConnections_.end()) handle = it->second;
    }
    // A result without a recorded connection cannot be checked, so its null row counts as the end.
    if (handle != nullptr && api_.mysql_errno(handle) != 0) RaiseHandleError(handle);
    return nullptr;
}

MySQLLengths TMySQLBase::RetrieveRowFieldLenghts(MySQLResultHandle* result) {
    EnsureLoaded();
    if (result == nullptr) return nullptr;
    return api_.mysql_fetch_lengths(result);
}

// Returns whether the name needs quotes, not a quoted name.
bool TMySQLBase::QuoteIdentifier(std::string_view name) {
    EnsureLoaded();
    return NeedsIdentifierQuotes(name);
}

std::string TMySQLBase::FormatIdentifier(std::string_view name) {
    EnsureLoaded();
    return FormatMySQLIdentifier(name);
}

bool TMySQLBase::IsReservedWord(std::string_view word) const { return IsMySQLReservedWord(word); }

// The cast to signed makes the all-ones value print as "-1"; that value is what
// mysql_affected_rows returns on error, and AffectedRows below uses the same cast.
std::string TMySQLBase::LastInsertID(MySQLConnectionHandle* handle) {
    EnsureLoaded();
    if (handle == nullptr) return {};
    return std::to_string(static_cast<std::int64_t>(api_.mysql_insert_id(handle)));
}

std::string TMySQLBase::AffectedRows(MySQLConnectionHandle* handle) {
    EnsureLoaded();
    if (handle == nullptr) return {};
    return std::to_string(static_cast<std::int64_t>(api_.mysql_affected_rows(handle)));
}

bool TMySQLBase::Refresh(MySQLConnectionHandle* handle, std::uint32_t options) {
    EnsureLoaded();
    if (handle == nullptr) return false;
    if (api_.mysql_refresh(handle, options) != 0) RaiseHandleError(handle);
    return true;
}

}  // namespace velmysql
