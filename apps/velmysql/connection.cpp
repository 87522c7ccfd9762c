#include "connection.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "sample_database.h"
#include "velmysql/drivers/mysql_error.h"
#include "velmysql/drivers/mysql_library.h"
#include "velmysql/rtl/exception.h"
#include "velmysql/rtl/strings.h"
#include "velmysql/server/mysql_server.h"
#include "velmysql/textutil/inistrings.h"
#include "velmysql/wire/mysql_ct.h"
#include "velmysql/wire/mysql_errors.h"

namespace fs = std::filesystem;

namespace velmysql::shell {

namespace {

// The two system tables an embedded server reads at every start; without them it greets
// the user with two error lines. The definitions are the server's own.
constexpr const char* kSystemTables =
    "create database if not exists mysql;\r\n"
    "create table if not exists mysql.plugin (name varchar(64) default '' not null, "
    "dl varchar(128) default '' not null, primary key (name)) engine=Aria transactional=1 "
    "character set utf8mb3 collate utf8mb3_general_ci comment='MySQL plugins';\r\n"
    "create table if not exists mysql.func (name char(64) binary default '' not null, "
    "ret tinyint default '0' not null, dl char(128) default '' not null, "
    "type enum ('function','aggregate') collate utf8mb3_general_ci not null, primary key (name)) "
    "engine=Aria transactional=1 character set utf8mb3 collate utf8mb3_bin "
    "comment='User defined functions';\r\n";

bool DataDirComplete(const fs::path& dir) {
    std::error_code ec;
    return fs::exists(dir / "mysql" / "plugin.frm", ec) && fs::exists(dir / "mysql" / "func.frm", ec);
}

std::string EmbeddedDataDir(const ShellOptions& options) {
    return options.dataDir.empty() ? DefaultDataDir() : options.dataDir;
}

}  // namespace

std::string DefaultDataDir() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg != nullptr && *xdg == '/') return (fs::path(xdg) / "velmysql" / "data").string();
    const char* home = std::getenv("HOME");
    fs::path base = home != nullptr && *home != '\0' ? fs::path(home) : fs::current_path();
    return (base / ".local" / "share" / "velmysql" / "data").string();
}

std::unique_ptr<TMySQLServer> MakeServer(const ShellOptions& Options) {
    auto server = std::make_unique<TMySQLServer>(nullptr);
    // The shell's user is at the terminal already: no login dialog.
    server->SetLoginPrompt(false);
    switch (Options.driver) {
        case DriverChoice::Embedded: {
            std::error_code ec;
            const fs::path dir = fs::absolute(EmbeddedDataDir(Options), ec);
            fs::create_directories(dir, ec);
            if (ec) throw Exception("cannot create the data directory " + dir.string() + ": " + ec.message());
            // A fresh directory lacks the system tables: this first start skips them, and
            // ConnectServer creates them so that later starts find them.
            std::string params = "[embedded]\r\nno-defaults\r\ndatadir=" + dir.string() + "\r\n";
            if (!DataDirComplete(dir)) params += "skip-grant-tables\r\n";
            server->SetParamsText(params);
            server->SetDriverKind(dtEmbedded);
            break;
        }
        case DriverChoice::Library:
        case DriverChoice::Direct:
            if (Options.driver == DriverChoice::Library) server->SetDriverKind(dtLibrary);
            server->SetHost(Options.host);
            server->SetPort(Options.port);
            server->SetUserName(Options.user);
            if (Options.password) server->SetPassword(*Options.password);
            if (!Options.socket.empty()) {
                // The local socket stands in for the named pipe: the direct driver finds it in
                // the wire client's path variable, the client library in its environment.
                MYSQL_NAMEDPIPE_PATH = Options.socket;
                setenv("MYSQL_UNIX_PORT", Options.socket.c_str(), 1);
                server->SetProtocol(ptPipe);
            }
            server->SetCompression(Options.compress);
            if (!Options.database.empty()) server->SetDatabaseName(Options.database);
            break;
    }
    // The [client] section is read for every driver kind and every connection the server
    // opens: its own, the grid's private ones, the one that stops a long statement.
    if (!Options.characterSet.empty())
        server->SetParamsText(
            WriteIniString(server->Params().Text(), "client", "default-character-set", Options.characterSet));
    if (!Options.clientLibrary.empty())
        if (auto* library = dynamic_cast<TMySQLLibrary*>(server->GetDriver())) library->SetClientDLL(Options.clientLibrary);
    return server;
}

void ConnectServer(TMySQLServer& Server, const ShellOptions& Options) {
    if (Options.driver != DriverChoice::Embedded) {
        Server.Connect();
        return;
    }
    const fs::path dir = fs::absolute(EmbeddedDataDir(Options));
    const bool complete = DataDirComplete(dir);
    Server.Connect();
    if (!complete) {
        TStringList script;
        script.SetText(kSystemTables);
        Server.ExecSQLBatch(script);
    }
    TStringList databases;
    Server.GetDatabaseNames(databases);
    bool hasSample = false;
    for (int i = 0; i < databases.Count(); ++i) hasSample = hasSample || databases[i] == kSampleDatabase;
    if (!hasSample) CreateSampleDatabase(Server, kSampleDatabase);
    Server.SetDatabaseName(Options.database.empty() ? std::string(kSampleDatabase) : Options.database);
}

bool IsConnectionLost(const std::exception& Error) {
    // Server errors that end a connection: killed, shut down, timed out.
    constexpr int kConnectionKilled = 1927, kServerShutdown = 1053, kInteractionTimeout = 4031;
    if (const auto* mysql = dynamic_cast<const EMySQLError*>(&Error)) {
        switch (mysql->ErrorCode()) {
            case CR_SERVER_GONE_ERROR:
            case CR_SERVER_LOST:
            case CR_CONNECTION_ERROR:
            case CR_CONN_HOST_ERROR:
            case CR_COMMANDS_OUT_OF_SYNC:
            case kConnectionKilled:
            case kServerShutdown:
            case kInteractionTimeout:
                return true;
            default:
                break;
        }
    }
    const std::string text = Error.what();
    return text.find("Lost connection") != std::string::npos || text.find("gone away") != std::string::npos ||
           text.find("No server connection") != std::string::npos;
}

std::string DriverLabel(const TMySQLServer& Server) {
    switch (Server.DriverKind()) {
        case dtDirect: return "direct (wire client)";
        case dtLibrary: return "client library";
        case dtEmbedded: return "embedded server";
    }
    return "unknown";
}

std::string ConnectionLabel(const TMySQLServer& Server, const ShellOptions& Options) {
    if (Server.DriverKind() == dtEmbedded) return "data directory " + fs::absolute(EmbeddedDataDir(Options)).string();
    if (!Options.socket.empty()) return Server.UserName() + " via " + Options.socket;
    return Server.UserName() + "@" + Server.Host() + ":" + std::to_string(Server.Port());
}

}  // namespace velmysql::shell
