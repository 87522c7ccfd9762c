// One table of behaviour tests that every driver passes against a live server: the direct
// driver and the client-library driver against the test server, the embedded driver against
// its own in-process server.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "drivers_live.h"
#include "velmysql/drivers/mysql_base.h"
#include "velmysql/drivers/version_number.h"

namespace velmysql {
namespace {

using testing::AllRows;
using testing::DriverKind;
using testing::Exec;
using testing::RaisedMySQLError;
using testing::Row;
using DriverBehaviour = testing::LiveDriverTest;

TEST_P(DriverBehaviour, ConnectsAndReportsVersions) {
    TMySQLBase& d = *driver_;
    EXPECT_EQ(d.GetConnection(), conn_);
    EXPECT_FALSE(d.ClientInfo().empty());
    EXPECT_EQ(d.Info(), d.ClientInfo());
    EXPECT_EQ(d.ClientVersion(), MySQLVersionNumber(d.ClientInfo()));
    std::string server = d.ServerInfo(conn_);
    EXPECT_NE(server, "-1");
    EXPECT_EQ(d.ServerVersion(), MySQLVersionNumber(server));
    EXPECT_GE(d.ServerVersion(), kOldestServerVersion);
    // The test server is a MariaDB of series 10 or later: its own version, never the
    // 5.5.5 it shows old clients.
    EXPECT_GE(d.ServerVersion(), 100000) << server;
    EXPECT_TRUE(d.Ping(conn_));
    EXPECT_EQ(d.ProtoInfo(conn_), kind() == DriverKind::Embedded ? 0u : 10u);
    if (kind() != DriverKind::Embedded) {
        auto rows = AllRows(d, conn_, "select connection_id()");
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0][0], std::to_string(d.ThreadID(conn_)));
    }
}

TEST_P(DriverBehaviour, FailedConnectComposesTheWholeText) {
    TMySQLBase& d = *driver_;
    std::string user = target_.user, password = target_.password + "-wrong", db = target_.database;
    if (kind() == DriverKind::Embedded) {
        // The embedded server checks no passwords; an unknown database fails instead.
        password = target_.password;
        db = "drv_no_such_database";
    }
    EMySQLError e = RaisedMySQLError([&] { d.Open(target_.host, user, password, target_.port, 0, db); });
    std::string block = "Could not connect to mysql server using:\r\nUser: " + user + "\r\nHost:" + target_.host +
                        "\r\nPort:" + std::to_string(target_.port) + "\r\nDB:" + db +
                        "\r\nPlease check the following:\r\n";
    const std::string& m = e.Message();
    EXPECT_NE(m.find(": " + block), std::string::npos) << m;
    // The driver is connected, so the suffix names both versions.
    std::string suffix = "\r\nClient:" + d.ClientInfo() + "\r\nServer:" + d.ServerInfo(conn_);
    ASSERT_GE(m.size(), suffix.size());
    EXPECT_EQ(m.substr(m.size() - suffix.size()), suffix);
    if (kind() != DriverKind::Embedded) {
        EXPECT_EQ(e.ErrorCode(), 1045);
        EXPECT_EQ(m.rfind("[1045] ", 0), 0u) << m;
        EXPECT_NE(m.find("Access denied for user '" + user + "'"), std::string::npos) << m;
    }
    // The failed handle is gone; the own connection still works.
    EXPECT_EQ(d.GetConnection(), conn_);
    EXPECT_TRUE(d.Ping(conn_));
}

TEST_P(DriverBehaviour, StatementsRowsAndCounts) {
    TMySQLBase& d = *driver_;
    Exec(d, conn_, "drop table if exists drv_rows");
    Exec(d, conn_,
         "create table drv_rows (id int auto_increment primary key, name varchar(20), data blob, note varchar(5))");
    Exec(d, conn_, "insert into drv_rows (name, data) values ('one', 'a\\0b'), ('two', '')");
    EXPECT_EQ(d.AffectedRows(conn_), "2");
    EXPECT_EQ(d.LastInsertID(conn_), "1");
    EXPECT_EQ(d.QueryInfo(conn_), "Records: 2  Duplicates: 0  Warnings: 0");

    MySQLResultHandle* r = d.OpenQuery(conn_, "select id, name, data, note from drv_rows order by id");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(d.RetrieveColCount(r), 4u);
    MySQLRow row = d.RetrieveRow(r);
    ASSERT_NE(row, nullptr);
    MySQLLengths len = d.RetrieveRowFieldLenghts(r);
    ASSERT_NE(len, nullptr);
    EXPECT_STREQ(row[0], "1");
    EXPECT_STREQ(row[1], "one");
    ASSERT_EQ(len[2], 3u);
    EXPECT_EQ(std::memcmp(row[2], "a\0b", 3), 0);
    EXPECT_EQ(row[3], nullptr);
    EXPECT_EQ(len[3], 0u);
    row = d.RetrieveRow(r);
    ASSERT_NE(row, nullptr);
    len = d.RetrieveRowFieldLenghts(r);
    EXPECT_STREQ(row[1], "two");
    EXPECT_EQ(len[2], 0u);
    EXPECT_NE(row[2], nullptr);  // an empty value is not NULL
    EXPECT_EQ(d.RetrieveRow(r), nullptr);
    EXPECT_EQ(d.RetrieveRowCount(r), 2u);
    d.CloseQuery(r);
    EXPECT_EQ(r, nullptr);

    // A statement with an empty result still gives a result.
    r = d.OpenQuery(conn_, "select id from drv_rows where id < 0");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(d.RetrieveColCount(r), 1u);
    EXPECT_EQ(d.RetrieveRow(r), nullptr);
    EXPECT_EQ(d.RetrieveRowCount(r), 0u);
    d.CloseQuery(r);

    Exec(d, conn_, "update drv_rows set note = 'x'");
    EXPECT_EQ(d.AffectedRows(conn_), "2");
    EXPECT_EQ(d.QueryInfo(conn_), "Rows matched: 2  Changed: 2  Warnings: 0");

    // A statement the server refuses raises with its error and leaves the connection usable.
    EMySQLError e = RaisedMySQLError([&] { d.OpenQuery(conn_, "selec 1"); });
    EXPECT_EQ(e.ErrorCode(), 1064);
    EXPECT_EQ(e.Message().rfind("[1064] ", 0), 0u) << e.Message();
    EXPECT_NE(e.Message().find("You have an error in your SQL syntax"), std::string::npos) << e.Message();
    EXPECT_EQ(AllRows(d, conn_, "select 1").size(), 1u);
    Exec(d, conn_, "drop table drv_rows");
}

TEST_P(DriverBehaviour, FieldDescriptors) {
    TMySQLBase& d = *driver_;
    Exec(d, conn_, "drop table if exists drv_fields");
    Exec(d, conn_,
         "create table drv_fields (id int unsigned not null auto_increment primary key, name varchar(20), "
         "amount decimal(8,2))");
    MySQLResultHandle* r = d.OpenQuery(conn_, "select id, name as alias, amount from drv_fields f");
    ASSERT_NE(r, nullptr);
    TMysql_FieldDef id = d.RetrieveField(r);
    TMysql_FieldDef alias = d.RetrieveField(r);
    TMysql_FieldDef amount = d.RetrieveField(r);
    TMysql_FieldDef after = d.RetrieveField(r);
    ASSERT_NE(id.name, nullptr);
    EXPECT_STREQ(id.name, "id");
    EXPECT_STREQ(id.org_name, "id");
    EXPECT_STREQ(id.table, "f");
    EXPECT_STREQ(id.org_table, "drv_fields");
    EXPECT_STREQ(id.db, target_.database.c_str());
    EXPECT_EQ(id.type, FIELD_TYPE_LONG);
    std::uint32_t idFlags = NOT_NULL_FLAG | PRI_KEY_FLAG | UNSIGNED_FLAG | AUTO_INCREMENT_FLAG;
    EXPECT_EQ(id.flags & idFlags, idFlags);
    EXPECT_EQ(id.length, 10u);
    ASSERT_NE(alias.name, nullptr);
    EXPECT_STREQ(alias.name, "alias");
    EXPECT_STREQ(alias.org_name, "name");
    EXPECT_EQ(alias.type, FIELD_TYPE_VAR_STRING);
    EXPECT_EQ(alias.flags & NOT_NULL_FLAG, 0u);
    ASSERT_NE(amount.name, nullptr);
    EXPECT_EQ(amount.type, FIELD_TYPE_NEWDECIMAL);
    EXPECT_EQ(amount.decimals, 2u);
    ASSERT_NE(after.name, nullptr);
    EXPECT_STREQ(after.name, "");
    EXPECT_EQ(after.table, nullptr);
    EXPECT_EQ(d.RetrieveRow(r), nullptr);
    d.CloseQuery(r);
    Exec(d, conn_, "drop table drv_fields");
}

TEST_P(DriverBehaviour, AffectedRowsAfterAFailedStatement) {
    TMySQLBase& d = *driver_;
    Exec(d, conn_, "do 1");
    EXPECT_THROW(d.OpenQuery(conn_, "insert into drv_no_such_table values (1)"), EMySQLError);
    // No count (all bits set, read as -1), from every client.
    EXPECT_EQ(d.AffectedRows(conn_), "-1");
}

// Statements the server fails after their column descriptors, or that it refuses at once:
// the failure raises with the server's number, its text alone (no SQLSTATE glued to it)
// and its SQLSTATE apart; the connection stays in step for the next statement.
TEST_P(DriverBehaviour, FailuresRaiseWithTheirSqlState) {
    TMySQLBase& d = *driver_;
    struct Case {
        const char* sql;
        int error;
        const char* sqlState;
        const char* textStart;
    } cases[] = {
        {"select cot(0)", 1690, "22003", "DOUBLE value is out of range"},
        {"select (select 1 from seq_1_to_2 where s.seq > 0) from seq_1_to_3 s", 1242, "21000", "Subquery returns"},
        {"select -9223372036854775807 - cast(s.seq as signed) from seq_1_to_3 s", 1690, "22003", "BIGINT"},
        {"", 1065, "42000", "Query was empty"},
        {"select * from drv_no_such_table", 1146, "42S02", "Table '"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        // The embedded server here has no sequence engine, and its library never frees the
        // column descriptors of a statement that failed after sending them (LeakSanitizer
        // reports it; the answer, 1690 22003, was checked by hand).
        if (kind() == DriverKind::Embedded &&
            (std::strstr(c.sql, "seq_") != nullptr || std::strstr(c.sql, "cot(") != nullptr))
            continue;
        EMySQLError e = RaisedMySQLError([&] {
            MySQLResultHandle* r = d.OpenQuery(conn_, c.sql);
            try {
                while (d.RetrieveRow(r) != nullptr) {
                }
            } catch (...) {
                d.CloseQuery(r);
                throw;
            }
            d.CloseQuery(r);
        });
        EXPECT_EQ(e.ErrorCode(), c.error) << e.Message();
        EXPECT_EQ(e.SQLState(), c.sqlState) << e.Message();
        EXPECT_EQ(d.SQLState(conn_), c.sqlState);
        const std::string prefix = "[" + std::to_string(c.error) + "] " + c.textStart;
        EXPECT_EQ(e.Message().rfind(prefix, 0), 0u) << e.Message();
        auto rows = AllRows(d, conn_, "select 5");
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0][0], "5");
        EXPECT_EQ(d.SQLState(conn_), "00000");
    }
}

// After a statement with rows read one at a time there is no affected-row count, and the
// insert id stays the one of the last insert (CHECK TABLE after an INSERT).
TEST_P(DriverBehaviour, CountsAfterAResult) {
    TMySQLBase& d = *driver_;
    Exec(d, conn_, "drop table if exists drv_counts");
    Exec(d, conn_, "create table drv_counts (id int auto_increment primary key, v int)");
    Exec(d, conn_, "insert into drv_counts (v) values (1), (2)");
    EXPECT_EQ(d.LastInsertID(conn_), "1");
    EXPECT_EQ(AllRows(d, conn_, "select v from drv_counts").size(), 2u);
    // The embedded library hands its rows over whole and counts them.
    EXPECT_EQ(d.AffectedRows(conn_), kind() == DriverKind::Embedded ? "2" : "-1");
    EXPECT_EQ(AllRows(d, conn_, "check table drv_counts").size(), 1u);
    EXPECT_EQ(d.LastInsertID(conn_), "1");
    Exec(d, conn_, "insert into drv_counts (v) values (3)");
    EXPECT_EQ(d.LastInsertID(conn_), "3");
    Exec(d, conn_, "do cast('3x' as signed)");
    EXPECT_EQ(d.WarningCount(conn_), 1u);
    Exec(d, conn_, "drop table drv_counts");
}

TEST_P(DriverBehaviour, PingAndKill) {
    TMySQLBase& d = *driver_;
    // The embedded library leaves the error number of these commands at 0 (it reports them
    // on its standard error); the others carry the server's number.
    bool embedded = kind() == DriverKind::Embedded;
    EMySQLError e = RaisedMySQLError([&] { d.Kill(conn_, 4000000000ul); });
    EXPECT_EQ(e.ErrorCode(), embedded ? 0 : 1094) << e.Message();
    if (embedded) return;  // one process, no threads of its own to end
    MySQLConnectionHandle* victim = Connect();
    ASSERT_NE(victim, nullptr);
    EXPECT_TRUE(d.Ping(victim));
    d.Kill(conn_, d.ThreadID(victim));
    EMySQLError gone = RaisedMySQLError([&] { d.Ping(victim); });
    EXPECT_TRUE(gone.ErrorCode() == 2006 || gone.ErrorCode() == 2013 || gone.ErrorCode() == 1927) << gone.Message();
    d.Close(victim);
    EXPECT_TRUE(d.Ping(conn_));
}

TEST_P(DriverBehaviour, SelectCreateAndDropDatabase) {
    TMySQLBase& d = *driver_;
    EXPECT_TRUE(d.SelectDatabase(conn_, target_.database));
    EMySQLError e = RaisedMySQLError([&] { d.SelectDatabase(conn_, "drv_no_such_database"); });
    EXPECT_EQ(e.ErrorCode(), kind() == DriverKind::Embedded ? 0 : 1049) << e.Message();  // as for Kill
    Exec(d, conn_, "drop database if exists drv_created");
    if (kind() == DriverKind::Direct) {
        // The wire client sends the create and drop commands, which current servers no
        // longer know: the server's refusal arrives as EMySQLError.
        for (auto call : {&TMySQLBase::CreateDatabase, &TMySQLBase::DropDatabase}) {
            EMySQLError x = RaisedMySQLError([&] { (d.*call)(conn_, "drv_created"); });
            EXPECT_EQ(x.ErrorCode(), 1047) << x.Message();
        }
    } else {
        // MariaDB's client and embedded libraries no longer export mysql_create_db and
        // mysql_drop_db: the entries are bound to the missing-entry operation.
        for (auto call : {&TMySQLBase::CreateDatabase, &TMySQLBase::DropDatabase}) {
            try {
                (d.*call)(conn_, "drv_created");
                ADD_FAILURE() << "no exception";
            } catch (const EMySQLError& x) {
                ADD_FAILURE() << x.Message();
            } catch (const Exception& x) {
                EXPECT_EQ(x.Message(), MissingEntryText());
            }
        }
    }
    EXPECT_TRUE(d.SelectDatabase(conn_, target_.database));
}

TEST_P(DriverBehaviour, EscapingRoundTripsEveryByteInBothModes) {
    TMySQLBase& d = *driver_;
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    Exec(d, conn_, "drop table if exists drv_bytes");
    Exec(d, conn_, "create table drv_bytes (id int primary key, v blob)");
    struct Mode {
        const char* sqlMode;
        int id;
    } modes[] = {{"", 1}, {"NO_BACKSLASH_ESCAPES", 2}};
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.sqlMode);
        Exec(d, conn_, std::string("set session sql_mode = '") + mode.sqlMode + "'");
        std::string escaped = d.EscapeStr(bytes);
        Exec(d, conn_, "insert into drv_bytes values (" + std::to_string(mode.id) + ", '" + escaped + "')");
        auto rows = AllRows(d, conn_, "select v from drv_bytes where id = " + std::to_string(mode.id));
        ASSERT_EQ(rows.size(), 1u);
        ASSERT_TRUE(rows[0][0].has_value());
        EXPECT_EQ(*rows[0][0], bytes);
    }
    // In the default mode a quote is escaped with a backslash, in the other it is doubled.
    Exec(d, conn_, "set session sql_mode = ''");
    EXPECT_EQ(d.EscapeStr("it's \\"), "it\\'s \\\\");
    Exec(d, conn_, "set session sql_mode = 'NO_BACKSLASH_ESCAPES'");
    EXPECT_EQ(d.EscapeStr("it's \\"), "it''s \\");
    Exec(d, conn_, "set session sql_mode = ''");
    Exec(d, conn_, "drop table drv_bytes");
}

TEST_P(DriverBehaviour, ConnectsAgainAfterDisconnecting) {
    TMySQLBase& d = *driver_;
    d.Close(conn_);
    EXPECT_EQ(conn_, nullptr);
    EXPECT_FALSE(d.Loaded());
    EXPECT_EQ(d.GetConnection(), nullptr);
    EXPECT_EQ(d.ServerVersion(), 0);
    conn_ = Connect();
    ASSERT_NE(conn_, nullptr);
    EXPECT_EQ(AllRows(d, conn_, "select 41 + 1").at(0).at(0), "42");
    // A second driver object of the same kind works beside the first.
    auto other = testing::MakeDriver(kind(), *server_);
    MySQLConnectionHandle* h = other->Open(target_.host, target_.user, target_.password, target_.port, 0,
                                           target_.database);
    EXPECT_EQ(AllRows(*other, h, "select 7").at(0).at(0), "7");
    other->Close(h);
}

std::string ParamName(const ::testing::TestParamInfo<DriverKind>& info) { return testing::KindName(info.param); }

// A result that the server ends with an error after some rows raises that error from
// the row read instead of ending early as if complete.
TEST_P(DriverBehaviour, RowReadErrorRaises) {
    // The embedded library keeps the rows of a statement that failed after them and never
    // frees them (LeakSanitizer reports it); its answer was checked by hand: 1242 raised
    // from OpenQuery.
    if (kind() == DriverKind::Embedded) GTEST_SKIP() << "the embedded library leaks the rows of a failed statement";
    TMySQLBase& d = *driver_;
    Exec(d, conn_, "set session max_recursive_iterations = 10000");
    // The subquery returns two rows from the 3000th row on: error 1242 after 2999 rows.
    MySQLResultHandle* r = nullptr;
    int rows = 0;
    EMySQLError e = RaisedMySQLError([&] {
        r = d.OpenQuery(conn_,
                        "with recursive s(seq) as (select 1 union all select seq + 1 from s where seq < 5000) "
                        "select s.seq, (select 1 union all select 2 from dual where s.seq >= 3000) from s");
        while (d.RetrieveRow(r) != nullptr) ++rows;
    });
    EXPECT_NE(r, nullptr);
    EXPECT_EQ(rows, 2999);
    EXPECT_EQ(e.ErrorCode(), 1242) << e.Message();
    d.CloseQuery(r);
    // The connection goes on, and a result read to its end raises nothing.
    auto all = AllRows(d, conn_, "select 1 union all select 2 union all select 3");
    EXPECT_EQ(all.size(), 3u);
}

// Values far past one packet's 16 MB are stored and read back whole, plain and
// compressed.
TEST_P(DriverBehaviour, LargeValuesRoundTrip) {
    if (kind() == DriverKind::Embedded) GTEST_SKIP() << "no packets in an embedded server";
    TMySQLBase& d = *driver_;
    for (bool compress : {false, true}) {
        MySQLConnectionHandle* h =
            d.Open(target_.host, target_.user, target_.password, target_.port, compress ? 32u : 0u, target_.database);
        ASSERT_NE(h, nullptr);
        Exec(d, h, "drop table if exists drv_large");
        Exec(d, h, "create table drv_large (id int primary key, b longblob) engine=MyISAM");
        for (std::size_t mb : {20u, 64u}) {
            SCOPED_TRACE(std::to_string(mb) + " MB" + (compress ? " compressed" : ""));
            std::string value(mb << 20, '\0');
            for (std::size_t i = 0; i < value.size(); ++i)
                value[i] = static_cast<char>((i * 2654435761u) >> 13);  // every byte value, little repetition
            Exec(d, h, "insert into drv_large values (" + std::to_string(mb) + ", '" + d.EscapeStr(value) + "')");
            auto rows = AllRows(d, h, "select b, length(b) from drv_large where id = " + std::to_string(mb));
            ASSERT_EQ(rows.size(), 1u);
            ASSERT_TRUE(rows[0][0].has_value());
            EXPECT_EQ(rows[0][1], std::to_string(value.size()));
            EXPECT_EQ(rows[0][0]->size(), value.size());
            EXPECT_TRUE(*rows[0][0] == value);
        }
        Exec(d, h, "drop table drv_large");
        d.Close(h);
    }
}

// A text of several statements: every result is read, the last one with rows is
// answered; a failing statement raises after the ones before it ran; a procedure's rows
// come back. The connection stays in step throughout.
TEST_P(DriverBehaviour, SeveralResultsPerStatementText) {
    TMySQLBase& d = *driver_;
    MySQLConnectionHandle* h =
        d.Open(target_.host, target_.user, target_.password, target_.port, 65536 | 131072, target_.database);
    ASSERT_NE(h, nullptr);
    Exec(d, h, "drop table if exists drv_multi");
    Exec(d, h, "create table drv_multi (a int)");
    // The embedded server here runs without system tables, so without procedures.
    const bool procedures = kind() != DriverKind::Embedded;
    if (procedures) {
        Exec(d, h, "drop procedure if exists drv_multi_p");
        Exec(d, h, "create procedure drv_multi_p() begin select 7; select count(*) from drv_multi; end");
    }
    struct Case {
        const char* sql;
        std::vector<std::string> rows;  // the first column of the answered result
    } cases[] = {
        {"select 1; select 2", {"2"}},
        {"select 1; insert into drv_multi values (1), (2)", {"1"}},
        {"insert into drv_multi values (3); select count(*) from drv_multi; select 8 union all select 9", {"8", "9"}},
        {"call drv_multi_p()", {"3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        if (!procedures && std::string(c.sql).rfind("call", 0) == 0) continue;
        std::vector<std::string> got;
        for (const Row& r : AllRows(d, h, c.sql)) got.push_back(r[0].value_or("NULL"));
        EXPECT_EQ(got, c.rows);
    }
    Exec(d, h, "insert into drv_multi values (4); insert into drv_multi values (5)");
    EMySQLError e = RaisedMySQLError([&] {
        MySQLResultHandle* r = d.OpenQuery(h, "insert into drv_multi values (6); select * from no_such_table_x; insert into drv_multi values (7)");
        d.CloseQuery(r);
    });
    EXPECT_EQ(e.ErrorCode(), 1146) << e.Message();
    auto rows = AllRows(d, h, "select group_concat(a order by a) from drv_multi");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], "1,2,3,4,5,6");
    EXPECT_FALSE(d.MoreResults(h));
    if (procedures) Exec(d, h, "drop procedure drv_multi_p");
    Exec(d, h, "drop table drv_multi");
    d.Close(h);
}

INSTANTIATE_TEST_SUITE_P(Drivers, DriverBehaviour, ::testing::Values(DriverKind::Direct, DriverKind::Library, DriverKind::Embedded),
                         ParamName);

}  // namespace
}  // namespace velmysql
