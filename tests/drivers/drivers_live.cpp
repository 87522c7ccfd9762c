/*
 * Builds, for each driver kind, the driver and the connection target the live tests use: the
 * direct driver, the client library loaded from the test client path, or the embedded server with
 * its own data directory. Embedded targets connect as root with no host or port to database
 * veltest, which PrepareDatabase creates first. AllRows and Exec run one statement and check
 * whether it produced a result. LiveDriverTest::SetUp ties these together: it finds the server,
 * prepares once per kind, then builds the driver and connects.
 */
#include "drivers_live.h"

#include <sys/stat.h>

#include "velmysql/drivers/mysql_direct_driver.h"
#include "velmysql/drivers/mysql_embedded.h"
#include "velmysql/drivers/mysql_library.h"

namespace velmysql::testing {

namespace {

std::string EmbeddedDataDir(const TestServer& server) {
    std::string dir = (server.workDir.empty() ? std::string("/tmp") : server.workDir) + "/embedded-data";
    // mkdir's result is not checked, so an existing directory from an earlier run is simply
    // reused.
    mkdir(dir.c_str(), 0700);
    return dir;
}

}  // namespace

const char* KindName(DriverKind kind) {
    switch (kind) {
        case DriverKind::Direct: return "Direct";
        case DriverKind::Library: return "Library";
        case DriverKind::Embedded: return "Embedded";
    }
    // This return covers values outside the three named kinds.
    return "?";
}

std::unique_ptr<TMySQLBase> MakeDriver(DriverKind kind, const TestServer& server) {
    switch (kind) {
        case DriverKind::Direct: return std::make_unique<TMySQLDirect>();
        case DriverKind::Library: {
            auto d = std::make_unique<TMySQLLibrary>();
            d->SetClientDLL(kTestClientLibrary);
            return d;
        }
        case DriverKind::Embedded:
            // The embedded driver takes its options as one text with CRLF-separated lines.
            return std::make_unique<TMySQLEmbedded>("no-defaults\r\ndatadir=" + EmbeddedDataDir(server) +
                                                    "\r\nconnect_timeout=10");
    }
    return nullptr;
}

DriverTarget TargetFor(DriverKind kind, const TestServer& server) {
    // Fields follow the order host, user, password, database, port.
    if (kind == DriverKind::Embedded) return {"", "root", "", "veltest", 0};
    return {server.host, server.user, server.password, server.database, server.port};
}

void PrepareDatabase(DriverKind kind, const TestServer& server) {
    if (kind != DriverKind::Embedded) return;
    auto d = MakeDriver(kind, server);
    MySQLConnectionHandle* h = d->Open("", "root", "", 0, 0, "");
    d->OpenQuery(h, "create database if not exists veltest");
    d->Close(h);
}

std::vector<Row> AllRows(TMySQLBase& d, MySQLConnectionHandle* h, const std::string& sql) {
    MySQLResultHandle* r = d.OpenQuery(h, sql);
    EXPECT_NE(r, nullptr) << sql;
    // NULL columns become nullopt, and values keep their reported lengths so binary bytes survive.
    std::vector<Row> rows;
    if (r == nullptr) return rows;
    unsigned cols = d.RetrieveColCount(r);
    while (MySQLRow row = d.RetrieveRow(r)) {
        MySQLLengths lengths = d.RetrieveRowFieldLenghts(r);
        Row out;
        for (unsigned i = 0; i < cols; ++i) {
            if (row[i] == nullptr) out.emplace_back(std::nullopt);
            else out.emplace_back(std::string(row[i], lengths[i]));
        }
        rows.push_back(std::move(out));
    }
    d.CloseQuery(r);
    // CloseQuery resets the caller's pointer, and this check proves it.
    EXPECT_EQ(r, nullptr);
    return rows;
}

void Exec(TMySQLBase& d, MySQLConnectionHandle* h, const std::string& sql) {
    MySQLResultHandle* r = d.OpenQuery(h, sql);
    // Exec expects a statement that returns no result set.
    EXPECT_EQ(r, nullptr) << sql;
    d.CloseQuery(r);
}

void LiveDriverTest::SetUp() {
    server_ = FindTestServer();
    if (server_ == nullptr) GTEST_SKIP() << "no test server (run scripts/test)";
    // One flag per driver kind, indexed by the kind's value. Each kind's database is prepared at
    // most once per process.
    static bool prepared[3] = {false, false, false};
    if (!prepared[static_cast<int>(kind())]) {
        PrepareDatabase(kind(), *server_);
        prepared[static_cast<int>(kind())] = true;
    }
    target_ = TargetFor(kind(), *server_);
    driver_ = MakeDriver(kind(), *server_);
    ASSERT_NE(driver_, nullptr);
    conn_ = Connect();
    ASSERT_NE(conn_, nullptr);
}

}  // namespace velmysql::testing
