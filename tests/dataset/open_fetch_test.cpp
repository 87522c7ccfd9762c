// Opening and fetching through every driver: statement scripts, results without rows, the
// three result modes, record numbers, refresh, joins, custom columns, blobs, and the
// dataset's life with its server.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "live_server.h"
#include "velmysql/dataset/mysql_dataset.h"
#include "velmysql/db/fields.h"
#include "velmysql/drivers/mysql_error.h"
#include "velmysql/rtl/stream.h"

namespace velmysql::test {
namespace {

// Fixture for the open and fetch tests; each test runs once per driver and works in a database of
// its own, which SetUp creates and TearDown drops.
class OpenFetchTest : public LiveDataset {
protected:
    // A table "n" of the numbers 1..count with their names.
    void Numbers(int count) {
        Exec("create table n (id int primary key, name varchar(20)) default charset=latin1");
        std::string insert = "insert into n values ";
        // Builds one multi-row insert with only the first tuple lacking the leading comma, so
        // count 3 gives "insert into n values (1,'n1'),(2,'n2'),(3,'n3')".
        for (int i = 1; i <= count; ++i) insert += (i > 1 ? ",(" : "(") + std::to_string(i) + ",'n" + std::to_string(i) + "')";
        Exec(insert);
    }
    // Returns the query unopened, so a test can set handlers, options or a result mode before
    // Open; the mode defaults to rtLocal.
    std::unique_ptr<TMySQLQuery> Query(const std::string& sql, TMySQLResultOptions mode = rtLocal) {
        auto q = std::make_unique<TMySQLQuery>(nullptr);
        q->SetServer(server.get());
        q->SetResultType(mode);
        q->SQL().SetText(sql);
        return q;
    }
    // Starts at First and reads to Eof, so it leaves the dataset at Eof; on a unidirectional
    // result First throws once the first row's storage is gone.
    static std::vector<int> Ids(TDataSet& ds) {
        std::vector<int> ids;
        for (ds.First(); !ds.Eof(); ds.Next()) ids.push_back(ds.FieldByName("id")->AsInteger());
        return ids;
    }
};

TEST_P(OpenFetchTest, ScriptShowsTheLastStatementsRows) {
    Numbers(3);
    // The statements run in order, and only the final select supplies rows: ids 1..3 plus the
    // inserted 10..12, filtered by id > 2, give 3, 10, 11, 12.
    auto q = Query("insert into n values (10, 'ten'); insert into n values (11, 'a'), (12, 'b');\r\n"
                   "select * from n where id > 2 order by id");
    q->Open();
    EXPECT_EQ(Ids(*q), (std::vector<int>{3, 10, 11, 12}));
    EXPECT_EQ(q->LastStatement(), "select * from n where id > 2 order by id");

    // A statement without rows opens a dataset without columns and records.
    auto update = Query("update n set name = 'x' where id = 10");
    update->Open();
    EXPECT_TRUE(update->Active());
    EXPECT_EQ(update->FieldCount(), 0);
    EXPECT_TRUE(update->IsEmpty());
    // AffectedRows reports the count as a string, "1" for the single updated row.
    EXPECT_EQ(update->AffectedRows(), "1");
}

TEST_P(OpenFetchTest, OpenFailuresLeaveTheDatasetClosed) {
    auto q = Query("select * from no_such_table");
    try {
        q->Open();
        FAIL() << "opened a missing table";
    } catch (const EMySQLError& e) {
        // 1146 is MySQL's error code for a table that does not exist.
        EXPECT_EQ(e.ErrorCode(), 1146);
    }
    EXPECT_FALSE(q->Active());
    auto empty = Query("");
    EXPECT_THROW(empty->Open(), EMySQLError);
    // OnExecSQL may refuse the statement: a silent abort.
    auto refused = Query("select 1");
    // Clearing carryOn makes Open throw EAbort rather than EMySQLError, and the dataset stays
    // closed.
    refused->OnExecSQL = [](TMySQLDatasetBase*, std::string&, bool& carryOn) { carryOn = false; };
    EXPECT_THROW(refused->Open(), EAbort);
    EXPECT_FALSE(refused->Active());
    // A dataset without a server.
    TMySQLQuery orphan(nullptr);
    orphan.SQL().SetText("select 1");
    try {
        orphan.Open();
        FAIL();
    } catch (const EMySQLError& e) {
        // The message is matched as a substring, so any context the error adds around it does not
        // break the test.
        EXPECT_NE(std::string(e.what()).find("No dataset server selected for open"), std::string::npos) << e.what();
    }
}

TEST_P(OpenFetchTest, IncrementalFetchesAsNavigationReachesRows) {
    Numbers(50);
    auto q = Query("select * from n order by id", rtIncremental);
    // A streaming result keeps its connection busy while rows arrive, so the query reports that it
    // does not share the server's connection.
    EXPECT_FALSE(q->ShareConnection()) << "a streaming result needs its own connection";
    q->Open();
    // Only part of the 50 rows arrives at Open; RecordCount stays one above RowCount to show more
    // remain, until Last fetches the rest and it settles at 50.
    EXPECT_LT(q->RowCount(), 50);
    EXPECT_EQ(q->RecordCount(), q->RowCount() + 1) << "one more than fetched until the last row";
    EXPECT_EQ(q->RecNo(), 0);
    q->Last();
    EXPECT_EQ(q->FieldByName("id")->AsInteger(), 50);
    EXPECT_EQ(q->RecordCount(), 50);
    EXPECT_TRUE(q->AllFetched());
    // Record numbers count from zero here: record 9 holds id 10.
    q->SetRecNoValue(9);
    EXPECT_EQ(q->FieldByName("id")->AsInteger(), 10);
    EXPECT_EQ(q->RecNo(), 9);
    EXPECT_EQ(Ids(*q).size(), 50u);
}

TEST_P(OpenFetchTest, UnidirectionalKeepsOnlyTheNewestRow) {
    Numbers(20);
    auto q = Query("select * from n order by id", rtUnidirectional);
    q->Open();
    // The bookmark points at the first row while it is still held; the two Next calls release that
    // row's storage.
    const TBookmark first = q->GetBookmark();
    q->Next();
    q->Next();
    EXPECT_EQ(q->FieldByName("id")->AsInteger(), 3);
    // A prior request shows the current row again.
    q->Prior();
    EXPECT_EQ(q->FieldByName("id")->AsInteger(), 3);
    // Rows whose storage was released cannot be shown again.
    EXPECT_THROW(q->GotoBookmark(first), EDatabaseError);
    EXPECT_THROW(q->SetRecNoValue(0), EDatabaseError);
    // The last-record request shows the newest row.
    q->Last();
    EXPECT_EQ(q->FieldByName("id")->AsInteger(), 20);
    // RowCount counts every row fetched, 20, although only the newest is kept.
    EXPECT_EQ(q->RowCount(), 20);
    EXPECT_THROW(q->First(), EDatabaseError) << "the first row is gone";
}

TEST_P(OpenFetchTest, RefreshKeepsThePositionAndNoticesNewColumns) {
    Numbers(5);
    auto q = Query("select * from n order by id");
    q->Open();
    // Moves to the third row (id 3), the position Refresh must come back to after reading the rows
    // again.
    q->SetRecNoValue(2);
    Exec("update n set name = 'changed' where id = 3");
    q->Refresh();
    EXPECT_EQ(q->FieldByName("id")->AsInteger(), 3);
    EXPECT_EQ(q->FieldByName("name")->AsString(), "changed");

    // A new column changes the result's column list; Refresh then throws instead of rebuilding the
    // fields and leaves the dataset empty, and only Close and Open pick up the third column.
    Exec("alter table n add column extra int");
    try {
        q->Refresh();
        FAIL() << "refreshed over a changed column list";
    } catch (const EMySQLError& e) {
        EXPECT_NE(std::string(e.what()).find("Columns have changed. Please close and reopen."), std::string::npos);
    }
    EXPECT_TRUE(q->IsEmpty());
    q->Close();
    q->Open();
    EXPECT_EQ(q->FieldCount(), 3);
}

TEST_P(OpenFetchTest, JoinKeysAndOrigins) {
    Exec("create table a (id int primary key, v int)");
    Exec("create table b (id int primary key, a_id int, key (a_id))");
    Exec("insert into a values (1, 10)");
    Exec("insert into b values (7, 1)");
    auto q = Query("select a.id, b.id, v from a join b on b.a_id = a.id");
    q->Open();
    ASSERT_EQ(q->FieldCount(), 3);
    // The two id columns share a name, so each field takes its table as a prefix; the unique v
    // keeps its plain name.
    EXPECT_EQ(q->Fields()[0]->FieldName(), "a.id");
    EXPECT_EQ(q->Fields()[1]->FieldName(), "b.id");
    EXPECT_EQ(q->Fields()[2]->FieldName(), "v");
    EXPECT_EQ(q->FieldByName("b.id")->AsInteger(), 7);
    EXPECT_EQ(q->TableInfos().size(), 2u);
    // TableInfos holds one entry per table in the join, so two here.
    EXPECT_EQ(q->Fields()[2]->Origin(), "a.v") << "one database: no database in the origin";
    // The key list names each key column by its field's name.
    EXPECT_EQ(q->PrimaryKeyList(), "a.id,b.id");

    auto single = Query("select id, v from a");
    single->Open();
    EXPECT_EQ(single->Fields()[0]->FieldName(), "id");
    // With a single table neither the field name nor the origin carries a table prefix.
    EXPECT_EQ(single->Fields()[0]->Origin(), "id");
    EXPECT_EQ(single->PrimaryKeyList(), "id");
    // The primary key column is marked Required.
    EXPECT_TRUE(single->FieldByName("id")->Required());
}

TEST_P(OpenFetchTest, CustomColumnsAreFilledByOnCustomValue) {
    Numbers(3);
    TMySQLDataset ds(nullptr);
    ds.SetServer(server.get());
    ds.SQL().SetText("select * from n order by id");
    // A 10-character column that the select does not return; OnCustomValue fills it for each
    // record.
    ds.CustomFieldDefs().Add("label", ftString, 10);
    ds.OnCustomValue = [](TMySQLDatasetBase*, const std::string& field, int64_t index, std::string& value) {
        if (field == "label") value = "row " + std::to_string(index);
    };
    ds.Open();
    ds.Next();
    // After one Next the index passed is 1, so the index counts from zero like RecNo.
    EXPECT_EQ(ds.FieldByName("label")->AsString(), "row 1");
    EXPECT_EQ(ds.FieldByName("name")->AsString(), "n2");
}

TEST_P(OpenFetchTest, BlobStreams) {
    Exec("create table bl (id int primary key, data longblob)");
    Exec("insert into bl values (1, x'0001020304'), (2, null)");
    auto q = Query("select * from bl order by id");
    q->Open();
    // A longblob column becomes a TBlobField; the cast fails with null for any other field class.
    auto* data = dynamic_cast<TBlobField*>(q->FieldByName("data"));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->AsString(), std::string("\0\1\2\3\4", 5));
    {
        std::unique_ptr<TStream> read = q->CreateBlobStream(data, bmRead);
        EXPECT_EQ(read->Size(), 5);
        char two[2];
        // After seeking to offset 3 only two bytes remain, so the first read returns "\3\4" and
        // the next returns 0.
        read->Seek(3, soBeginning);
        EXPECT_EQ(read->Read(two, 2), 2u);
        EXPECT_EQ(std::string(two, 2), std::string("\3\4", 2));
        EXPECT_EQ(read->Read(two, 2), 0u);
        // A read stream does not write.
        EXPECT_EQ(read->Write("x", 1), 0u);
    }
    // Write streams need the dataset in edit or insert state; a browsing dataset throws.
    EXPECT_THROW(q->CreateBlobStream(data, bmWrite), EMySQLError) << "not in edit mode";
    q->Next();
    EXPECT_TRUE(data->IsNull());
    q->Edit();
    {
        // Writing past the end of an empty value fills the gap with zero bytes.
        std::unique_ptr<TStream> write = q->CreateBlobStream(data, bmReadWrite);
        write->Seek(5, soBeginning);
        write->WriteBuffer("0123456789", 10);
    }
    EXPECT_EQ(data->AsString(), std::string(5, '\0') + "0123456789");
    {
        // Opening and destroying a bmWrite stream, with nothing written, is enough to truncate the
        // value.
        std::unique_ptr<TStream> truncate = q->CreateBlobStream(data, bmWrite);
    }
    // A write stream empties the value: empty, which is not NULL.
    EXPECT_FALSE(data->IsNull());
    EXPECT_EQ(data->AsString(), "");
    data->Clear();
    EXPECT_TRUE(data->IsNull());
    // Cancel brings back row 2's NULL, and First shows row 1's five bytes, untouched by the edits.
    q->Cancel();
    EXPECT_TRUE(data->IsNull());
    q->First();
    EXPECT_EQ(data->AsString().size(), 5u);
}

TEST_P(OpenFetchTest, EditingWritesThroughAndCancelRestores) {
    Numbers(2);
    auto q = Query("select * from n order by id");
    q->Open();
    TField* name = q->FieldByName("name");
    // The handler runs on each assignment; throwing from it keeps the field's earlier value.
    name->OnValidate = [](TField* f) {
        if (f->AsString() == "bad") throw EDatabaseError("refused");
    };
    q->Edit();
    name->SetAsString("new");
    EXPECT_EQ(name->AsString(), "new");
    // A refused value leaves the one before.
    EXPECT_THROW(name->SetAsString("bad"), EDatabaseError);
    EXPECT_EQ(name->AsString(), "new");
    q->Cancel();
    EXPECT_EQ(name->AsString(), "n1");
    // A post that the server refuses keeps the edit, which Cancel still undoes.
    q->Edit();
    name->SetAsString("x");
    // Id 2 already exists, so the server refuses the update; the record stays in edit and Cancel
    // restores both columns.
    q->FieldByName("id")->SetAsInteger(2);
    EXPECT_THROW(q->Post(), EMySQLError);
    q->Cancel();
    EXPECT_EQ(name->AsString(), "n1");
    EXPECT_EQ(q->FieldByName("id")->AsInteger(), 1);
}

TEST_P(OpenFetchTest, NewRecordsTakeTheColumnDefaults) {
    Exec("create table d (id int primary key, qty int default 5, note varchar(10), code varchar(5) default 'x')");
    TMySQLTable t(nullptr);
    t.SetServer(server.get());
    t.SQL().SetText("select * from d");
    // The handler gets each field's name and may overwrite its default text; here only code
    // changes, from x to y.
    t.OnDefaultValue = [](TMySQLDatasetBase*, const std::string& field, int64_t, std::string& value) {
        if (field == "code") value = "y";
    };
    t.Open();
    t.Append();
    EXPECT_EQ(t.FieldByName("qty")->AsInteger(), 5) << "the server's default, read after the last row";
    EXPECT_TRUE(t.FieldByName("note")->IsNull());
    EXPECT_EQ(t.FieldByName("code")->AsString(), "y") << "OnDefaultValue changed it";
    // FieldInfo counts from zero: 1 is qty, with a server default, and 2 is note, without one.
    EXPECT_TRUE(t.FieldInfo(1).Modified) << "a column with a default counts as assigned";
    EXPECT_FALSE(t.FieldInfo(2).Modified);
    t.Cancel();
    // Cancelling the only appended record leaves the dataset as empty as table d.
    EXPECT_TRUE(t.IsEmpty());
}

TEST_P(OpenFetchTest, DisconnectingTheServerClosesItsDatasets) {
    // This Connect applies the changed options, so the implicit reconnect when shared opens again
    // still finds table n.
    server->SetOptions(server->Options() - TMySQLServerOptions{soDropIfExists});  // reconnects keep the table
    server->Connect();
    Numbers(2);
    auto shared = Query("select * from n");
    // An incremental query holds its own connection, so Disconnect must close this one as well as
    // the shared one.
    auto own = Query("select * from n", rtIncremental);
    shared->Open();
    own->Open();
    server->Disconnect();
    EXPECT_FALSE(shared->Active());
    EXPECT_FALSE(own->Active());
    // Opening again connects the server again.
    shared->Open();
    EXPECT_TRUE(server->Connected());
    EXPECT_EQ(shared->RecordCount(), 2);
    // A server that goes away detaches its datasets.
    server.reset();
    EXPECT_EQ(shared->Server(), nullptr);
    EXPECT_FALSE(shared->Active());
}

// Runs every test with the direct, library and embedded drivers; PrintKind appends the driver
// name, as in BlobStreams/direct.
VEL_DATASET_DRIVERS(OpenFetchTest);

}  // namespace
}  // namespace velmysql::test
