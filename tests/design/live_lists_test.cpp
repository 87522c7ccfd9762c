// The editors against the private test server: the value lists (databases, tables of a
// database whose name needs backquotes, fields), server errors reaching the caller, the
// link designer reading closed datasets' columns, and an open that passes every check.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dataset/live_server.h"
#include "design_fixture.h"
#include "velmysql/dataset/mysql_dataset.h"
#include "velmysql/design/link_fields.h"
#include "velmysql/drivers/mysql_error.h"

namespace velmysql {
namespace {

// Connects to the test server's vdesign_lists database, or skips the test when there is none. It
// then builds two linked tables (orders 1 and 2, with two lines for order 1 and one for order 2)
// and a second database whose name needs backquotes.
class LiveListsTest : public test::DesignTest {
protected:
    void SetUp() override {
        DesignTest::SetUp();
        server = test::ConnectedServer(dtDirect, "vdesign_lists");
        // TearDown still runs after a skip, so it only drops the databases when server is set.
        if (!server) GTEST_SKIP() << "no test server (run scripts/test)";
        server->SetName("Srv");
        Exec("create table orders (id int primary key, customer varchar(20), placed date)");
        Exec("create table order_lines (line int primary key, order_id int, qty int)");
        Exec("insert into orders values (1, 'ann', '2026-01-02'), (2, 'bob', null)");
        Exec("insert into order_lines values (10, 1, 3), (11, 1, 4), (12, 2, 5)");
        // Dropping first lets a database left over from an earlier aborted run not make the create
        // fail.
        Exec("drop database if exists " + odd);
        Exec("create database " + odd);
        // Both the table name and the column name need quoting; the column is `y``z`, whose
        // doubled backquote reads back as y`z.
        Exec("create table " + odd + ".`b one` (x int, `y``z` int)");
        Exec("create table " + odd + ".a_two (x int)");
    }
    void TearDown() override {
        if (server) {
            Exec("drop database if exists " + odd);
            Exec("drop database if exists vdesign_lists");
        }
        DesignTest::TearDown();
    }
    void Exec(const std::string& sql) { server->ExecSQL(sql); }

    // A database name that only works between backquotes.
    const std::string oddName = "vdesign odd`name";
    // The SQL spelling of oddName: wrapped in backquotes, with the inner backquote doubled.
    // Statements use this form, while SetDatabaseName and the editors' lists use the bare oddName.
    const std::string odd = "`vdesign odd``name`";
    std::unique_ptr<TMySQLServer> server;
};

// Tells whether s occurs in v; the server's database list holds other databases too, so the test
// checks for membership rather than equality.
bool Has(const std::vector<std::string>& v, const std::string& s) {
    for (const std::string& x : v)
        if (x == s) return true;
    return false;
}

TEST_F(LiveListsTest, DatabaseNamesOfTheServerAndThroughADataset) {
    const std::vector<std::string> fromServer = Values(*EditorOf(*server, "DatabaseName"));
    EXPECT_TRUE(Has(fromServer, "vdesign_lists"));
    EXPECT_TRUE(Has(fromServer, oddName));
    TMySQLQuery q(nullptr);
    q.SetServer(server.get());
    EXPECT_EQ(Values(*EditorOf(q, "DatabaseName")), fromServer);
    // The lists come back without any message box being shown.
    EXPECT_TRUE(dialogs->Shown().empty());
    q.SetServer(nullptr);
}

TEST_F(LiveListsTest, TableNamesOfTheDatasetsDatabaseOrTheServers) {
    TMySQLTable t(nullptr);
    t.SetServer(server.get());
    t.SetDatabaseName(oddName);
    // The table names come back sorted by name, so "a_two" comes before "b one".
    EXPECT_EQ(Values(*EditorOf(t, "TableName")), (std::vector<std::string>{"a_two", "b one"}));
    // Without a database of its own the dataset lists its server's.
    t.SetDatabaseName("");
    EXPECT_EQ(Values(*EditorOf(t, "TableName")), (std::vector<std::string>{"order_lines", "orders"}));
    // Even when the connection has moved to another database meanwhile.
    Exec("use " + odd);
    EXPECT_EQ(Values(*EditorOf(t, "TableName")), (std::vector<std::string>{"order_lines", "orders"}));
    EXPECT_TRUE(dialogs->Shown().empty());
    t.SetServer(nullptr);
}

TEST_F(LiveListsTest, FieldNamesOfTheTableInColumnOrder) {
    TMySQLTable t(nullptr);
    t.SetServer(server.get());
    t.SetDatabaseName(oddName);
    t.SetTableName("b one");
    // The field names come back in column order, not sorted, and the backquote is no longer
    // doubled.
    EXPECT_EQ(Values(*EditorOf(t, "IndexFieldNames")), (std::vector<std::string>{"x", "y`z"}));
    TMySQLDataset d(nullptr);
    d.SetServer(server.get());
    d.SetTableName("orders");  // the database is the server's
    EXPECT_EQ(Values(*EditorOf(d, "FieldName")), (std::vector<std::string>{"id", "customer", "placed"}));
    EXPECT_TRUE(dialogs->Shown().empty());
    t.SetServer(nullptr);
    d.SetServer(nullptr);
}

TEST_F(LiveListsTest, ServerErrorsReachTheCaller) {
    // A database that does not exist: the server's error, not a box.
    TMySQLTable t(nullptr);
    t.SetServer(server.get());
    t.SetDatabaseName("vdesign_missing");
    t.SetTableName("x");
    EXPECT_THROW(Values(*EditorOf(t, "TableName")), EMySQLError);
    EXPECT_THROW(Values(*EditorOf(t, "IndexFieldNames")), EMySQLError);
    t.SetServer(nullptr);
    // A server that cannot be reached.
    TMySQLServer gone(nullptr);
    gone.SetHost("127.0.0.1");
    // Nothing is expected to listen on port 1 of the loopback address, so the connect fails and
    // its EMySQLError reaches the caller.
    gone.SetPort(1);
    EXPECT_THROW(Values(*EditorOf(gone, "DatabaseName")), EMySQLError);
    EXPECT_TRUE(dialogs->Shown().empty());
}

TEST_F(LiveListsTest, LinkDesignerReadsTheColumnsOfClosedDatasets) {
    TMySQLTable master(nullptr);
    master.SetServer(server.get());
    master.SetTableName("orders");
    TDataSource source(nullptr);
    source.SetDataSet(&master);
    TMySQLDataset detail(nullptr);
    detail.SetServer(server.get());
    detail.SetTableName("order_lines");
    detail.SetMasterSource(&source);
    TLinkFields form;
    form.SetDataSet(&detail);
    form.Initialize();
    EXPECT_EQ(form.DetailList.Items, (std::vector<std::string>{"line", "order_id", "qty"}));
    EXPECT_EQ(form.MasterList.Items, (std::vector<std::string>{"id", "customer", "placed"}));
    EXPECT_FALSE(master.Active());
    EXPECT_FALSE(detail.Active());

    // Linked through the editor, then opened through the Active editor: the detail
    // follows the master.
    dialogs->AnswerForm([](TModalForm& f) {
        auto& lf = dynamic_cast<TLinkFields&>(f);
        // Index 1 of the detail list is order_id and index 0 of the master list is id, so Add
        // joins them as "order_id=id".
        lf.DetailList.Click(1);
        lf.MasterList.Click(0);
        lf.Press(lf.AddButton);
        lf.Press(lf.Button1);
        return mrNone;
    });
    EditorOf(detail, "MasterFields")->Edit();
    EXPECT_EQ(detail.MasterFields(), "order_id=id");
    // The Active editor takes the text "True" and opens the dataset; the master is opened first,
    // then the detail.
    EditorOf(master, "Active")->SetValue("True");
    EditorOf(detail, "Active")->SetValue("True");
    EXPECT_TRUE(dialogs->Shown().size() == 1u) << "only the designer was shown";
    ASSERT_TRUE(master.Active());
    ASSERT_TRUE(detail.Active());
    EXPECT_EQ(detail.RecordCount(), 2);
    master.Next();
    EXPECT_EQ(detail.RecordCount(), 1);
    detail.Close();
    master.Close();
    detail.SetMasterSource(nullptr);
    detail.SetServer(nullptr);
    master.SetServer(nullptr);
}

// No database name is set, so the warning's text names the server's database, vdesign_lists.
TEST_F(LiveListsTest, TheTableWarningAnsweredYesOpensAndCreatesTheTable) {
    TMySQLTable t(nullptr);
    t.SetServer(server.get());
    t.SetTableName("made");
    t.FieldDefs().Add("k", ftInteger);
    // AutoCreate together with DropIfExists brings up the warning, which the answer queued on the
    // next line accepts with Yes.
    t.SetOptions(t.Options() + TMySQLDatasetOptions{doAutoCreate, doDropIfExists});
    dialogs->AnswerMessage(mrYes);
    EditorOf(t, "Active")->SetValue("True");
    ASSERT_EQ(dialogs->Shown().size(), 1u);
    EXPECT_EQ(dialogs->Shown()[0].Text,
              "You have chosen to AutoCreate this table, \"vdesign_lists.made\", if it does not exists and also "
              "enabled DropIfExists.  Be warned, if this dataset is enabled now and \"vdesign_lists.made\" exists "
              "you will lose ALL data in \"vdesign_lists.made\". Do you wish to proceed?");
    EXPECT_TRUE(t.Active());
    t.Close();
    TStringList tables;
    // Checking the server's table list after Close shows that the open really created the table.
    server->GetTableNames("vdesign_lists", tables);
    EXPECT_GE(tables.IndexOf("made"), 0);
    t.SetServer(nullptr);
}

}  // namespace
}  // namespace velmysql
