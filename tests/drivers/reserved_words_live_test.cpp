// The reserved-word list against the live server: every keyword the server lists that it
// refuses as a bare name, where the datasets' statements put a column or a table name, is
// in the list, so that the name gets its backquotes.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "drivers_live.h"
#include "velmysql/drivers/identifiers.h"
#include "velmysql/drivers/mysql_error.h"

namespace velmysql {
namespace {

using testing::DriverKind;

constexpr int kSyntaxError = 1064;

// A word that could stand bare as a name: the keyword list also holds operators.
bool NameShaped(std::string_view word) {
    auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    if (word.empty() || !letter(word.front())) return false;
    for (char c : word)
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '$') return false;
    return true;
}

class ReservedWordsLive : public ::testing::Test {
protected:
    void SetUp() override {
        const testing::TestServer* server = testing::FindTestServer();
        if (server == nullptr) GTEST_SKIP() << "no test server (run scripts/test)";
        driver_ = testing::MakeDriver(DriverKind::Direct, *server);
        const testing::DriverTarget target = testing::TargetFor(DriverKind::Direct, *server);
        conn_ = driver_->Open(target.host, target.user, target.password, target.port, 0, target.database);
        ASSERT_NE(conn_, nullptr);
    }
    void TearDown() override {
        if (driver_ && conn_) driver_->Close(conn_);
    }
    // Runs a statement and drops its rows; false when the server refused its syntax. Any
    // other error fails the test.
    bool Accepted(const std::string& sql) {
        try {
            MySQLResultHandle* result = driver_->OpenQuery(conn_, sql);
            driver_->CloseQuery(result);
            return true;
        } catch (const EMySQLError& e) {
            if (e.ErrorCode() != kSyntaxError) ADD_FAILURE() << sql << ": " << e.Message();
            return e.ErrorCode() != kSyntaxError;
        }
    }
    // The first statement of the list the server refuses; empty when it takes them all.
    std::string FirstRefused(const std::vector<std::string>& statements) {
        for (const std::string& sql : statements)
            if (!Accepted(sql)) return sql;
        return {};
    }
    std::unique_ptr<TMySQLBase> driver_;
    MySQLConnectionHandle* conn_ = nullptr;
};

TEST_F(ReservedWordsLive, EveryWordTheServerRefusesBareIsInTheList) {
    std::vector<std::string> words;
    try {
        MySQLResultHandle* result = driver_->OpenQuery(conn_, "select word from information_schema.keywords");
        while (MySQLRow row = driver_->RetrieveRow(result))
            if (row[0] != nullptr && NameShaped(row[0])) words.emplace_back(row[0]);
        driver_->CloseQuery(result);
    } catch (const EMySQLError& e) {
        GTEST_SKIP() << "the server lists no keywords: " << e.Message();
    }
    ASSERT_FALSE(words.empty());
    std::set<std::string> refused;
    for (const std::string& w : words) {
        // The word as a column, then as a table, in the shapes the datasets write: the
        // select list of $FIELDS, insert ... set, update ... set ... where, delete ... where.
        const std::string quoted = "`" + w + "`";  // name-shaped: no backquote to double
        const std::string asColumn = FirstRefused({
            "create temporary table kw_c (" + w + " int)",
            "insert into kw_c set " + w + "=1",
            "update kw_c set " + w + "=2 where (" + w + "=1) AND (" + w + " IS NOT NULL)",
            "select " + w + " from kw_c",
            "delete from kw_c where (" + w + "=2)",
        });
        Accepted("drop temporary table if exists kw_c");
        const std::string asTable = FirstRefused({
            "create temporary table " + w + " (a int)",
            "insert into " + w + " set a=1",
            "update " + w + " set a=2 where (a=1)",
            "select * from " + w,
            "delete from " + w + " where (a=2)",
        });
        Accepted("drop temporary table if exists " + quoted);
        if (asColumn.empty() && asTable.empty()) continue;
        refused.insert(w);
        EXPECT_TRUE(IsMySQLReservedWord(w)) << w << " is refused bare in: " << asColumn << asTable;
    }
    // The probe tells a reserved word when it meets one.
    EXPECT_TRUE(refused.count("SELECT") + refused.count("select") == 1) << refused.size() << " words refused";
}

}  // namespace
}  // namespace velmysql
