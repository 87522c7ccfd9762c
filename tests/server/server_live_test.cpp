// The connection component against the private test server, through each driver that can
// reach it: the client library and, where this build has it, the direct driver; the
// embedded server on a data directory of its own.

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_server.h"
#include "velmysql/server/mysql_server.h"
#include "velmysql/wire/mysql_ct.h"

namespace velmysql {
namespace {

using testing::TestServer;

// The client library reads where the local socket is once, when it initialises; so the
// path is set before anything can load it.
const bool socketPathSet = [] {
    if (const char* socket = std::getenv("VELMYSQL_TEST_SOCKET")) setenv("MYSQL_UNIX_PORT", socket, 1);
    return true;
}();

std::string KindName(TMySQLDriverType kind) { return kind == dtLibrary ? "library" : "direct"; }


std::unique_ptr<TMySQLServer> NewServer(TMySQLDriverType kind, const TestServer& ts) {
    auto server = std::make_unique<TMySQLServer>(nullptr);
    server->SetDriverKind(kind);
    server->SetHost(ts.host);
    server->SetPort(static_cast<std::uint16_t>(ts.port));
    server->SetUserName(ts.rootUser);
    server->SetPassword(ts.rootPassword);
    return server;
}

// The first column of the first row of a statement run on the server's connection.
std::optional<std::string> QueryValue(TMySQLServer& server, const std::string& sql) {
    TMySQLBase& driver = *server.GetDriver();
    MySQLResultHandle* result = driver.OpenQuery(server.ServerHandle(), sql);
    std::optional<std::string> value;
    bool first = true;
    while (MySQLRow row = driver.RetrieveRow(result)) {
        if (first && row[0] != nullptr) value = std::string(row[0], driver.RetrieveRowFieldLenghts(result)[0]);
        first = false;
    }
    driver.CloseQuery(result);
    return value;
}

bool Contains(const TStrings& list, const std::string& s) { return list.IndexOf(s) >= 0; }

// The tables of a database and the fields of one of them, each list as its text.
void ExpectCatalogue(TMySQLServer& server, const std::string& db, const std::string& table,
                     const std::string& tablesText, const std::string& fieldsText) {
    TStringList tables;
    server.GetTableNames(db, tables);
    EXPECT_EQ(tables.Text(), tablesText);
    TStringList fields;
    server.GetFieldNames(db, table, fields);
    EXPECT_EQ(fields.Text(), fieldsText);
}

class LiveServerTest : public ::testing::TestWithParam<TMySQLDriverType> {
protected:
    std::string Name(const std::string& stem) const { return stem + "_" + KindName(GetParam()); }
};

TEST_P(LiveServerTest, ClientSectionChoosesTheUser) {
    VEL_REQUIRE_TEST_SERVER(ts);
    auto server = NewServer(GetParam(), *ts);
    server->SetParamsText("[client]\r\nuser=" + ts->user + "\r\npassword=" + ts->password + "\r\n");
    server->Connect();
    ASSERT_TRUE(server->Connected());
    EXPECT_EQ(server->UserName(), ts->user);
    auto user = QueryValue(*server, "select current_user()");
    ASSERT_TRUE(user.has_value());
    EXPECT_EQ(user->substr(0, user->find('@')), ts->user);
    EXPECT_GT(server->ServerVer(), 50000);
    EXPECT_TRUE(server->Ping());
    server->Disconnect();
    EXPECT_FALSE(server->Ping());
    EXPECT_EQ(server->ServerVersion(), "-1");
}

TEST_P(LiveServerTest, WrongPasswordFailsAndStaysDisconnected) {
    VEL_REQUIRE_TEST_SERVER(ts);
    auto server = NewServer(GetParam(), *ts);
    server->SetUserName(ts->user);
    server->SetPassword("wrong");
    try {
        server->Connect();
        FAIL() << "connected with a wrong password";
    } catch (const EMySQLError& e) {
        EXPECT_EQ(e.ErrorCode(), 1045) << e.Message();
        EXPECT_NE(e.Message().find("Could not connect to mysql server using:"), std::string::npos);
    }
    EXPECT_FALSE(server->Connected());
    EXPECT_EQ(server->GetDriver()->GetConnection(), nullptr);
}

TEST_P(LiveServerTest, DatabaseSelectionWhileConnected) {
    VEL_REQUIRE_TEST_SERVER(ts);
    auto server = NewServer(GetParam(), *ts);
    server->Connect();
    EXPECT_EQ(server->ConnectionDatabase(), "");
    server->SetDatabaseName(ts->database);
    EXPECT_EQ(server->ConnectionDatabase(), ts->database);
    try {
        server->SetDatabaseName("vel_no_such_database");
        FAIL() << "selected a missing database";
    } catch (const EMySQLError& e) {
        EXPECT_EQ(e.ErrorCode(), 1049) << e.Message();
    }
    EXPECT_EQ(server->DatabaseName(), "vel_no_such_database");
    EXPECT_EQ(server->ConnectionDatabase(), ts->database);
    EXPECT_TRUE(server->Connected());
}

TEST_P(LiveServerTest, AutoCreateMakesTheDatabaseAndBatchesRun) {
    VEL_REQUIRE_TEST_SERVER(ts);
    const std::string db = Name("vel_auto");
    auto root = NewServer(GetParam(), *ts);
    root->ExecSQL("drop database if exists " + db);

    auto server = NewServer(GetParam(), *ts);
    server->SetOptions(server->Options() + TMySQLServerOptions{soAutoCreate});
    server->SetDatabaseName(db);
    server->Connect();
    EXPECT_EQ(server->ConnectionDatabase(), db);
    TStringList names;
    server->GetDatabaseNames(names);
    EXPECT_TRUE(Contains(names, db));

    TStringList script;
    script.SetText("create table `my table` (id int, note varchar(20));\r\n"
                   "-- the second statement\r\n"
                   "insert into `my table` values (1, 'a;b'), (2, null);");
    EXPECT_TRUE(server->ExecSQLBatch(script));
    EXPECT_EQ(QueryValue(*server, "select count(*) from `my table`"), "2");
    script.SetText("-- only\r\n/* comments */");
    EXPECT_FALSE(server->ExecSQLBatch(script));

    ExpectCatalogue(*server, db, "my table", "my table\r\n", "id\r\nnote\r\n");

    server->ExecSQL("drop database `" + db + "`");
    server->GetDatabaseNames(names);
    EXPECT_FALSE(Contains(names, db));
}

// Current servers refuse the old create and drop commands and current client libraries
// lack the calls: the server creates and drops with statements, also for a name that
// needs backquotes, and a second create of the same database is the server's error.
TEST_P(LiveServerTest, CreateAndDropDatabase) {
    VEL_REQUIRE_TEST_SERVER(ts);
    const std::string db = Name("vel calls");
    auto server = NewServer(GetParam(), *ts);
    server->ExecSQL("drop database if exists `" + db + "`");
    TStringList names;

    server->CreateDatabase(db);
    server->GetDatabaseNames(names);
    EXPECT_TRUE(Contains(names, db));
    try {
        server->CreateDatabase(db);
        FAIL() << "created the same database twice";
    } catch (const EMySQLError& e) {
        EXPECT_EQ(e.ErrorCode(), 1007) << e.Message();
    }

    server->DropDatabase(db);
    server->GetDatabaseNames(names);
    EXPECT_FALSE(Contains(names, db));
    EXPECT_THROW(server->DropDatabase(db), EMySQLError);
}

TEST_P(LiveServerTest, AnErrorInABatchStopsIt) {
    VEL_REQUIRE_TEST_SERVER(ts);
    auto server = NewServer(GetParam(), *ts);
    server->SetDatabaseName(ts->database);
    const std::string table = Name("vel_batch");
    server->ExecSQL("drop table if exists " + table);
    TStringList script;
    script.SetText("create table " + table + " (a int);\r\nselect * from vel_missing_table;\r\ninsert into " + table +
                   " values (1);");
    EXPECT_THROW(server->ExecSQLBatch(script), EMySQLError);
    EXPECT_EQ(QueryValue(*server, "select count(*) from " + table), "0") << "the statement after the error ran";
    server->ExecSQL("drop table " + table);
}

// A statement the server fails after its column descriptors is a failure of ExecSQL,
// never a success; the connection goes on.
TEST_P(LiveServerTest, ExecSQLRaisesAnErrorThatFollowsTheColumns) {
    VEL_REQUIRE_TEST_SERVER(ts);
    auto server = NewServer(GetParam(), *ts);
    server->SetDatabaseName(ts->database);
    const std::string table = Name("vel_returning");
    server->ExecSQL("drop table if exists " + table);
    server->ExecSQL("create table " + table + " (a int)");
    server->ExecSQL("insert into " + table + " values (1), (2)");
    struct Case {
        std::string sql;
        int error;
    } cases[] = {
        {"select cot(0)", 1690},
        // The subquery gives two rows: nothing is deleted, and the server says so.
        {"delete from " + table + " where a = 1 returning (select seq from seq_1_to_2)", 1242},
        {"", 1065},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        try {
            server->ExecSQL(c.sql);
            ADD_FAILURE() << "reported success";
        } catch (const EMySQLError& e) {
            EXPECT_EQ(e.ErrorCode(), c.error) << e.Message();
        }
        EXPECT_EQ(QueryValue(*server, "select count(*) from " + table), "2");
    }
    server->ExecSQL("drop table " + table);
}

// A script in the shapes mariadb-dump writes: settings in executable comments (the
// foreign key checks must be off before a table refers to one created later), a view in
// a versioned comment, a trigger and a procedure in DELIMITER ;; blocks with ";" and
// quotes in their bodies, and the "--" forms the server reads as comments or as minus
// signs. Every object must exist afterwards, and the values show what ran.
TEST_P(LiveServerTest, ADumpScriptLoadsWithExecutableCommentsAndDelimiters) {
    VEL_REQUIRE_TEST_SERVER(ts);
    const std::string db = Name("vel_dump");
    auto server = NewServer(GetParam(), *ts);
    server->ExecSQL("drop database if exists " + db);
    server->ExecSQL("create database " + db);
    server->SetDatabaseName(db);
    server->Disconnect();
    server->Connect();

    TStringList script;
    script.SetText(
        "/*M!999999\\- enable the sandbox mode */ \n"
        "-- MariaDB dump 10.19\n"
        "--\n"
        "/*!40101 SET @OLD_CHARACTER_SET_CLIENT=@@CHARACTER_SET_CLIENT */;\n"
        "/*!40101 SET NAMES utf8mb4 */;\n"
        "/*!40014 SET @OLD_FOREIGN_KEY_CHECKS=@@FOREIGN_KEY_CHECKS, FOREIGN_KEY_CHECKS=0 */;\n"
        "/*!40101 SET @OLD_SQL_MODE=@@SQL_MODE, SQL_MODE='NO_AUTO_VALUE_ON_ZERO' */;\n"
        "DROP TABLE IF EXISTS `child`;\n"
        "CREATE TABLE `child` (\n"
        "  `id` int(11) NOT NULL,\n"
        "  `pid` int(11) DEFAULT NULL,\n"
        "  PRIMARY KEY (`id`),\n"
        "  CONSTRAINT `child_fk` FOREIGN KEY (`pid`) REFERENCES `parent` (`id`)\n"
        ") ENGINE=InnoDB;\n"
        "INSERT INTO `child` VALUES (1,7),(/*! 7 + */ 1,NULL),(5 --\n- 2,NULL);\n"
        "--\n"
        "INSERT INTO `child` VALUES (20,NULL);\n"
        "CREATE TABLE `parent` (\n"
        "  `id` int(11) NOT NULL AUTO_INCREMENT,\n"
        "  `name` varchar(40) DEFAULT NULL,\n"
        "  PRIMARY KEY (`id`)\n"
        ") ENGINE=InnoDB;\n"
        "LOCK TABLES `parent` WRITE;\n"
        "/*!40000 ALTER TABLE `parent` DISABLE KEYS */;\n"
        "INSERT INTO `parent` VALUES\n"
        "(1,'a\\'b\\\\c;;x'),(2,'-- #');\n"
        "/*!40000 ALTER TABLE `parent` ENABLE KEYS */;\n"
        "UNLOCK TABLES;\n"
        "/*!50003 SET @saved_sql_mode       = @@sql_mode */ ;\n"
        "DELIMITER ;;\n"
        "/*!50003 CREATE*/ /*!50017 DEFINER=CURRENT_USER*/ /*!50003 TRIGGER `trg` BEFORE INSERT ON `parent` "
        "FOR EACH ROW BEGIN\n"
        "  SET NEW.name = CONCAT(NEW.name, ';t');\n"
        "END */;;\n"
        "DELIMITER ;\n"
        "/*!50003 SET sql_mode              = @saved_sql_mode */ ;\n"
        "/*!50001 CREATE VIEW `v1` AS SELECT\n"
        " 1 AS `id`,\n"
        " 1 AS `name` */;\n"
        "/*!50001 DROP VIEW IF EXISTS `v1`*/;\n"
        "/*!50001 CREATE ALGORITHM=UNDEFINED */\n"
        "/*!50013 DEFINER=CURRENT_USER SQL SECURITY DEFINER */\n"
        "/*!50001 VIEW `v1` AS select `parent`.`id` AS `id`,`parent`.`name` AS `name` from `parent` */;\n"
        "delimiter ;;\n"
        "CREATE PROCEDURE `pr`(IN a INT)\n"
        "BEGIN\n"
        "  SELECT a; -- a comment; in the body\n"
        "  SELECT 'it''s;';\n"
        "END ;;\n"
        "delimiter ;\n"
        "/*!40014 SET FOREIGN_KEY_CHECKS=@OLD_FOREIGN_KEY_CHECKS */;\n"
        "/*!40101 SET SQL_MODE=@OLD_SQL_MODE */;\n"
        "-- Dump completed\n");
    EXPECT_TRUE(server->ExecSQLBatch(script));

    // Three from the first insert ("/*! 7 + */ 1" is 8, "5 --\n- 2" is 3), one after the lone "--".
    EXPECT_EQ(QueryValue(*server, "select group_concat(id order by id) from child"), "1,3,8,20");
    EXPECT_EQ(QueryValue(*server, "select name from parent where id = 1"), "a'b\\c;;x");
    EXPECT_EQ(QueryValue(*server, "select count(*) from v1"), "2");
    EXPECT_EQ(QueryValue(*server, "select count(*) from information_schema.triggers where trigger_schema = '" + db +
                                      "' and trigger_name = 'trg'"),
              "1");
    EXPECT_EQ(QueryValue(*server, "select count(*) from information_schema.routines where routine_schema = '" + db +
                                      "' and routine_name = 'pr'"),
              "1");
    // The procedure's body as the mariadb client stores it: its layout, without the
    // comment (the lines of a string list are joined by carriage return and line feed).
    EXPECT_EQ(QueryValue(*server, "select routine_definition from information_schema.routines where routine_schema = '" +
                                      db + "' and routine_name = 'pr'"),
              "BEGIN\r\n  SELECT a; \r\n  SELECT 'it''s;';\r\nEND");
    // The trigger's body is whole: its string with ";" included.
    server->ExecSQL("insert into parent (name) values ('n')");
    EXPECT_EQ(QueryValue(*server, "select name from parent where id = 3"), "n;t");
    EXPECT_EQ(QueryValue(*server, "select @@foreign_key_checks"), "1");
    server->ExecSQL("drop database " + db);
}

// The strings of a script read as the session reads them: after the script turns on
// NO_BACKSLASH_ESCAPES, 'C:\' is a whole string and the next statement is one of its own.
TEST_P(LiveServerTest, ScriptStringsFollowTheSessionsBackslashMode) {
    VEL_REQUIRE_TEST_SERVER(ts);
    const std::string table = Name("vel_backslash");
    auto server = NewServer(GetParam(), *ts);
    server->SetDatabaseName(ts->database);
    server->ExecSQL("drop table if exists " + table);
    TStringList script;
    script.SetText("set sql_mode = 'NO_BACKSLASH_ESCAPES';\n"
                   "create table " + table + " (p varchar(10));\n"
                   "insert into " + table + " values ('C:\\'); insert into " + table + " values ('x');\n"
                   "set sql_mode = default;\n"
                   "insert into " + table + " values ('D:\\\\');\n");
    EXPECT_TRUE(server->ExecSQLBatch(script));
    EXPECT_EQ(QueryValue(*server, "select group_concat(p order by p) from " + table), "C:\\,D:\\,x");
    server->ExecSQL("drop table " + table);
}

TEST_P(LiveServerTest, TableNamesOfADatabaseThatNeedsQuotes) {
    VEL_REQUIRE_TEST_SERVER(ts);
    const std::string db = Name("vel my db");
    auto server = NewServer(GetParam(), *ts);
    server->ExecSQL("drop database if exists `" + db + "`");
    server->ExecSQL("create database `" + db + "`");
    EXPECT_TRUE(server->ExecSQL("create table `" + db + "`.t1 (a int, `b c` int)"));
    ExpectCatalogue(*server, db, "t1", "t1\r\n", "a\r\nb c\r\n");
    server->ExecSQL("drop database `" + db + "`");
}

TEST_P(LiveServerTest, LockHeldByAnotherConnection) {
    VEL_REQUIRE_TEST_SERVER(ts);
    const std::string lock = Name("vel_lock");
    auto holder = NewServer(GetParam(), *ts);
    auto other = NewServer(GetParam(), *ts);
    EXPECT_EQ(holder->GetLock(lock, 1), 1);
    EXPECT_EQ(other->GetLock(lock, 1), 0) << "another connection holds it";
    EXPECT_EQ(other->ReleaseLock(lock), 0);
    EXPECT_EQ(holder->ReleaseLock(lock), 1);
    EXPECT_EQ(other->GetLock(lock, 1), 1);
    EXPECT_EQ(other->ReleaseLock(lock), 1);
}

TEST_P(LiveServerTest, ProtocolPipeConnectsOverTheLocalSocket) {
    VEL_REQUIRE_TEST_SERVER(ts);
    auto server = NewServer(GetParam(), *ts);
    // The local socket stands in for the named pipe: the wire client finds its path in a
    // process-wide variable, the client library in its environment (set above).
    MYSQL_NAMEDPIPE_PATH = ts->socket;
    ASSERT_TRUE(socketPathSet);
    server->SetHost("localhost");
    server->SetProtocol(ptPipe);
    const std::string section = DriverSection(GetParam());
    EXPECT_EQ(server->Params().Text(), "[" + section + "]\r\nprotocol=pipe\r\n");
    EXPECT_EQ(server->GetDriver()->Options().Text(), "protocol=pipe\r\n");
    server->Connect();
    ASSERT_TRUE(server->Connected());
    const std::string info = server->GetDriver()->HostInfo(server->ServerHandle());
    EXPECT_EQ(info.find("TCP/IP"), std::string::npos) << info;
    EXPECT_EQ(QueryValue(*server, "select 1"), "1");
}

TEST_P(LiveServerTest, CloseOnChildrenClosesAfterEachOperation) {
    VEL_REQUIRE_TEST_SERVER(ts);
    auto server = NewServer(GetParam(), *ts);
    server->SetOptions(server->Options() + TMySQLServerOptions{soCloseOnChildren});
    EXPECT_TRUE(server->ExecSQL("do 1"));
    EXPECT_FALSE(server->Connected());
    TStringList names;
    server->GetDatabaseNames(names);
    EXPECT_TRUE(Contains(names, ts->database));
    EXPECT_FALSE(server->Connected());
    server->Connect();
    MySQLConnectionHandle* shared = server->ServerHandle();
    server->FreeConnection(shared);
    EXPECT_FALSE(server->Connected()) << "the last client gave its connection back";
}

TEST_P(LiveServerTest, PrivateConnectionsBesideTheServerHandle) {
    VEL_REQUIRE_TEST_SERVER(ts);
    auto server = NewServer(GetParam(), *ts);
    server->Connect();
    MySQLConnectionHandle* mine = server->AllocConnection();
    ASSERT_NE(mine, nullptr);
    TMySQLBase& driver = *server->GetDriver();
    EXPECT_NE(driver.ThreadID(mine), driver.ThreadID(server->ServerHandle()));
    EXPECT_TRUE(server->SelectDatabase(ts->database, mine));
    EXPECT_EQ(server->ConnectionDatabase(mine), ts->database);
    EXPECT_EQ(server->ConnectionDatabase(), "");
    server->FreeConnection(mine);
    EXPECT_EQ(mine, nullptr);
    EXPECT_TRUE(server->Ping());
}

INSTANTIATE_TEST_SUITE_P(Drivers, LiveServerTest, ::testing::Values(dtDirect, dtLibrary),
                         [](const auto& info) { return KindName(info.param); });

// The embedded server starts once per process and runs until the process ends, so every
// embedded case lives in this one test.
TEST(EmbeddedServer, AutoCreateScriptsAndCatalogue) {
    VEL_REQUIRE_TEST_SERVER(ts);
    const std::filesystem::path datadir = std::filesystem::path(ts->workDir) / "server-embedded";
    std::filesystem::create_directories(datadir);
    auto server = std::make_unique<TMySQLServer>(nullptr);
    server->SetParamsText("[embedded]\r\nno-defaults\r\ndatadir=" + datadir.string() + "\r\n");
    server->SetDriverKind(dtEmbedded);
    server->SetOptions(server->Options() + TMySQLServerOptions{soAutoCreate, soDropIfExists});
    server->SetDatabaseName("vel embedded");
    server->Connect();
    ASSERT_TRUE(server->Connected());
    EXPECT_NE(server->ServerVersion().find("embedded"), std::string::npos) << server->ServerVersion();
    EXPECT_EQ(server->ConnectionDatabase(), "vel embedded");

    TStringList script;
    script.SetText("create table t (a int primary key, b varchar(10));\r\ninsert into t values (1, 'x');");
    EXPECT_TRUE(server->ExecSQLBatch(script));
    ExpectCatalogue(*server, "vel embedded", "t", "t\r\n", "a\r\nb\r\n");

    // Disconnecting and connecting again works on the running embedded server; the drop of
    // soDropIfExists starts the database afresh.
    server->Disconnect();
    server->Connect();
    TStringList tables;
    server->GetTableNames("vel embedded", tables);
    EXPECT_EQ(tables.Count(), 0);
    server->Disconnect();
}

}  // namespace
}  // namespace velmysql
