#pragma once
// The three drivers as the live tests use them: how to make each one and where it connects.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/test_server.h"
#include "velmysql/drivers/mysql_base.h"

namespace velmysql::testing {

enum class DriverKind { Direct, Library, Embedded };

const char* KindName(DriverKind kind);

// The client library the library driver loads in the tests.
inline constexpr const char* kTestClientLibrary = "libmariadb.so.3";

struct DriverTarget {
    std::string host, user, password, database;
    unsigned port = 0;
};

// A fresh driver of the kind; the embedded one runs its server on a data directory under
// the test server's work directory.
std::unique_ptr<TMySQLBase> MakeDriver(DriverKind kind, const TestServer& server);
// Where a driver of the kind connects; the database exists once PrepareDatabase ran.
DriverTarget TargetFor(DriverKind kind, const TestServer& server);
// Creates the target database where the test server does not provide it (embedded).
void PrepareDatabase(DriverKind kind, const TestServer& server);

template <class F>
EMySQLError RaisedMySQLError(F&& f) {
    try {
        f();
    } catch (const EMySQLError& e) {
        return e;
    }
    ADD_FAILURE() << "no EMySQLError raised";
    return EMySQLError(-2, "");
}

// Every row of a statement's result: values (nullopt for NULL) with their lengths.
using Row = std::vector<std::optional<std::string>>;
std::vector<Row> AllRows(TMySQLBase& d, MySQLConnectionHandle* h, const std::string& sql);
// Runs a statement that answers no rows.
void Exec(TMySQLBase& d, MySQLConnectionHandle* h, const std::string& sql);

// A driver of the parameter's kind, connected to its target (skipped without a server).
class LiveDriverTest : public ::testing::TestWithParam<DriverKind> {
protected:
    void SetUp() override;
    void TearDown() override {
        if (driver_ && conn_) driver_->Close(conn_);
    }
    DriverKind kind() const { return GetParam(); }
    MySQLConnectionHandle* Connect() {
        return driver_->Open(target_.host, target_.user, target_.password, target_.port, 0, target_.database);
    }

    const TestServer* server_ = nullptr;
    DriverTarget target_;
    std::unique_ptr<TMySQLBase> driver_;
    MySQLConnectionHandle* conn_ = nullptr;
};

}  // namespace velmysql::testing
