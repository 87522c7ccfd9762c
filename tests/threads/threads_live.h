#pragma once
// A server connected through the direct driver (the library's own wire client) to a
// database of the test's own, and reads through it.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dataset/live_server.h"
#include "velmysql/dataset/mysql_dataset.h"
#include "velmysql/db/field.h"

namespace velmysql::test {

class ThreadsLive : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::string db = "vth_";
        for (char c : name) db += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        database = db.substr(0, 60);
        server = ConnectedServer(kind, database);
        if (!server) GTEST_SKIP() << "no test server (run scripts/test)";
        ASSERT_TRUE(server->Connected());
    }
    void TearDown() override {
        if (server) server->ExecSQL("drop database if exists " + server->FormatIdentifier(database));
    }
    void Exec(const std::string& sql) { server->ExecSQL(sql); }
    // The first column of the first row, "NULL" for NULL; on the server's own connection.
    std::string Scalar(const std::string& sql) {
        TMySQLQuery q(nullptr);
        q.SetServer(server.get());
        q.SQL().SetText(sql);
        q.Open();
        return q.Fields()[0]->IsNull() ? "NULL" : q.Fields()[0]->AsString();
    }
    // Connections the server holds to this test's database (other suites may run at the
    // same time, so the global count would not do).
    int ConnectionsToDatabase() {
        return std::stoi(Scalar("select count(*) from information_schema.processlist where db = '" + database + "'"));
    }

    TMySQLDriverType kind = dtDirect;
    std::string database;
    std::unique_ptr<TMySQLServer> server;
};

}  // namespace velmysql::test
