// What older servers change, through a scripted driver (no real server of those versions
// is at hand): the final ";" below 3.22, compact TIMESTAMP texts below 4.1, BIT columns
// below 5.0.3; and the dataset's properties, defaults and form.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "velmysql/dataset/mysql_dataset.h"
#include "velmysql/db/fields.h"
#include "velmysql/drivers/mysql_error.h"
#include "velmysql/rtl/datetime.h"
#include "velmysql/rtl/formstream.h"
#include "velmysql/rtl/typinfo.h"

namespace velmysql::test {
namespace {

// A driver that answers every statement with one scripted result.
class ScriptedDriver : public TMySQLBase {
public:
    // One scripted column as RetrieveField reports it; flags default to 0, so only columns given
    // PRI_KEY_FLAG or NOT_NULL_FLAG carry those bits.
    struct Column {
        std::string name;
        unsigned char type;
        unsigned long length;
        unsigned flags = 0;
    };
    // The version is kept aside and reported as the server's only when Open runs, so
    // version-dependent behaviour starts with the connection.
    explicit ScriptedDriver(int serverVersion) {
        version_ = serverVersion;
        // The session's backslash mode is read through the escape call, as with a real
        // client library: a quote escaped with a backslash.
        api_.mysql_real_escape_string = [](MySQLConnectionHandle*, char* to, const char* from, unsigned long n) {
            // Each quote or backslash gets a backslash before it, so the output needs up to 2n
            // bytes plus the terminator; for it's (n = 4) it writes it\'s and returns 5, the
            // terminator not counted.
            unsigned long o = 0;
            for (unsigned long i = 0; i < n; ++i) {
                if (from[i] == '\'' || from[i] == '\\') to[o++] = '\\';
                to[o++] = from[i];
            }
            to[o] = '\0';
            return o;
        };
    }
    // Tests fill columns and rows before Open; a cell left as std::nullopt comes back as a NULL
    // value, a null pointer with length 0.
    std::vector<Column> columns;
    std::vector<std::vector<std::optional<std::string>>> rows;
    // Every statement text OpenQuery receives, in sending order.
    std::vector<std::string> sent;

    MySQLConnectionHandle* Open(const std::string&, const std::string&, const std::string&, unsigned int, std::uint32_t,
                                const std::string&) override {
        // The address of a member byte serves as a non-null handle that differs between driver
        // objects; it is also recorded as the driver's own connection.
        auto* handle = reinterpret_cast<MySQLConnectionHandle*>(&handleStorage_);
        ownConnection_ = handle;
        loaded_ = true;
        serverVersion_ = version_;
        return handle;
    }
    void Close(MySQLConnectionHandle*& handle) override {
        // Only the handle Open gave out clears the recorded connection; the caller's pointer is
        // nulled either way.
        if (handle == ownConnection_) ownConnection_ = nullptr;
        handle = nullptr;
    }
    bool SelectDatabase(MySQLConnectionHandle*, const std::string&) override { return true; }
    MySQLResultHandle* OpenQuery(MySQLConnectionHandle*, std::string_view sql) override {
        sent.emplace_back(sql);
        // Both cursors restart, so every statement replays the same columns and rows from the
        // beginning.
        next_ = 0;
        field_ = 0;
        return reinterpret_cast<MySQLResultHandle*>(&resultStorage_);
    }
    void CloseQuery(MySQLResultHandle*& result) override { result = nullptr; }
    unsigned int RetrieveColCount(MySQLResultHandle*) override { return static_cast<unsigned>(columns.size()); }
    TMysql_FieldDef RetrieveField(MySQLResultHandle*) override {
        TMysql_FieldDef def;
        // Once every column has been read, further calls return a default definition with an empty
        // name instead of indexing past the vector.
        if (field_ >= columns.size()) {
            def.name = empty_;
            return def;
        }
        const Column& c = columns[field_++];
        def.name = const_cast<char*>(c.name.c_str());
        def.table = const_cast<char*>("t");
        def.db = const_cast<char*>("d");
        def.type = c.type;
        def.length = c.length;
        def.flags = c.flags;
        return def;
    }
    MySQLRow RetrieveRow(MySQLResultHandle*) override {
        // A null row marks the end of the result.
        if (next_ >= rows.size()) return nullptr;
        auto& row = rows[next_++];
        // The pointer and length arrays are rebuilt for each row, so what RetrieveRow and
        // RetrieveRowFieldLenghts return describes the last row fetched and lasts until the next
        // fetch.
        values_.clear();
        lengths_.clear();
        for (auto& v : row) {
            values_.push_back(v ? v->data() : nullptr);
            lengths_.push_back(v ? v->size() : 0);
        }
        return values_.data();
    }
    MySQLLengths RetrieveRowFieldLenghts(MySQLResultHandle*) override { return lengths_.data(); }
    // Fixed answers let a test see whether the dataset asked the driver: LastInsertID reads "42"
    // only when it did.
    std::string LastInsertID(MySQLConnectionHandle*) override { return "42"; }
    std::string AffectedRows(MySQLConnectionHandle*) override { return "1"; }
    std::string QueryInfo(MySQLConnectionHandle*) override { return ""; }
    // Identifiers pass through unquoted, so expected SQL reads plainly, as in "update t set b=3
    // where (a=1)".
    std::string FormatIdentifier(std::string_view name) override { return std::string(name); }

private:
    int version_;
    char handleStorage_ = 0, resultStorage_ = 0;
    char empty_[1] = {0};
    size_t next_ = 0, field_ = 0;
    std::vector<char*> values_;
    std::vector<unsigned long> lengths_;
};

// The server takes ownership of the driver; the raw pointer kept for scripting stays valid while
// server lives. Members are built before the body runs, and query, declared last, is destroyed
// before server.
struct Scripted {
    explicit Scripted(int version) {
        auto owned = std::make_unique<ScriptedDriver>(version);
        driver = owned.get();
        server.SetDriver(std::move(owned));
        query.SetServer(&server);
    }
    TMySQLServer server{nullptr};
    ScriptedDriver* driver;
    TMySQLQuery query{nullptr};
};

TEST(DatasetVersions, FinalSemicolonAndInsertIdOfOldServers) {
    struct Case {
        int version;
        const char* sent;
        const char* insertId;
    };
    // Traced: at 32105 and 32123 the trailing ";" is cut before sending, at 40100 it is kept;
    // LastInsertID stays "0" at 32105 though the driver would answer "42".
    for (const Case c : {Case{32105, "select a from t", "0"}, Case{32123, "select a from t", "42"},
                         Case{40100, "select a from t;", "42"}}) {
        Scripted s(c.version);
        s.driver->columns = {{"a", 3, 11}};
        // The text ends in ";", so sent.back() shows whether the dataset removed it for this
        // version.
        s.query.SQL().SetText("select a from t;");
        s.query.Open();
        ASSERT_FALSE(s.driver->sent.empty());
        EXPECT_EQ(s.driver->sent.back(), c.sent) << c.version;
        EXPECT_EQ(s.query.LastInsertID(), c.insertId) << c.version;
    }
}

TEST(DatasetVersions, TransactionsBeginWithServer4011) {
    // Older servers know no "start transaction": a post there is sent on its own.
    for (const int version : {40010, 40011}) {
        Scripted s(version);
        // Column a is marked as primary key and NOT NULL, so the update's where clause names only
        // a.
        s.driver->columns = {{"a", 3, 11, PRI_KEY_FLAG | NOT_NULL_FLAG}, {"b", 3, 11}};
        s.driver->rows = {{std::string("1"), std::string("2")}};
        s.query.SetOptions(s.query.Options() + TMySQLDatasetOptions{doTransactions});
        s.query.SQL().SetText("select a, b from t");
        s.query.Open();
        // Cleared after the open, so only the statements of the post are compared.
        s.driver->sent.clear();
        s.query.Edit();
        s.query.FieldByName("b")->SetAsString("3");
        s.query.Post();
        const std::vector<std::string> plain{"update t set b=3 where (a=1)"};
        const std::vector<std::string> bracketed{"start transaction;", "update t set b=3 where (a=1)", "commit;"};
        // At 40010 the update goes alone; from 40011 it is wrapped in "start transaction;" and
        // "commit;".
        EXPECT_EQ(s.driver->sent, version < 40011 ? plain : bracketed) << version;
    }
}

TEST(DatasetVersions, TimestampsOfServersBefore41AreCompact) {
    Scripted s(40018);
    // Length 14 matches the compact text: a four-digit year, then one digit pair for each further
    // part of the date and time.
    s.driver->columns = {{"ts", 7, 14}};
    s.driver->rows = {{std::string("20010203040506")}};
    s.query.SQL().SetText("select ts from t");
    s.query.Open();
    TField* ts = s.query.FieldByName("ts");
    // A tolerance of 1e-8 of a day, under a millisecond, absorbs floating rounding of the encoded
    // date and time.
    EXPECT_NEAR(ts->AsDateTime(), EncodeDate(2001, 2, 3) + EncodeTime(4, 5, 6, 0), 1e-8);
    s.query.Edit();
    ts->SetAsDateTime(EncodeDate(2002, 3, 4) + EncodeTime(5, 6, 7, 0));
    std::string raw;
    ASSERT_TRUE(s.query.GetRawFieldData(ts, raw));
    EXPECT_EQ(raw, "20020304050607");
    s.query.Cancel();

    Scripted modern(40100);
    // On 40100 the same column type carries the 19-character text with separators, and writes keep
    // that form.
    modern.driver->columns = {{"ts", 7, 19}};
    modern.driver->rows = {{std::string("2001-02-03 04:05:06")}};
    modern.query.SQL().SetText("select ts from t");
    modern.query.Open();
    modern.query.Edit();
    modern.query.FieldByName("ts")->SetAsDateTime(EncodeDate(2002, 3, 4) + EncodeTime(5, 6, 7, 0));
    ASSERT_TRUE(modern.query.GetRawFieldData(modern.query.FieldByName("ts"), raw));
    EXPECT_EQ(raw, "2002-03-04 05:06:07");
    modern.query.Cancel();
}

TEST(DatasetVersions, BitColumnsOfServersBefore503AreBooleans) {
    Scripted old(50002);
    old.driver->columns = {{"b", 16, 1}};
    // The length argument keeps the zero byte: std::string("\x00") alone would be empty, which the
    // driver would deliver as a zero-length value.
    old.driver->rows = {{std::string("\x01", 1)}, {std::string("\x00", 1)}};
    old.query.SQL().SetText("select b from t");
    old.query.Open();
    TField* b = old.query.FieldByName("b");
    ASSERT_EQ(b->DataType(), ftBoolean);
    EXPECT_TRUE(b->AsBoolean());
    old.query.Next();
    // A one-byte 0x00 must read as false and not as NULL, since only a missing cell is NULL in
    // this driver.
    EXPECT_FALSE(b->AsBoolean()) << "a zero byte is false, not NULL";
    EXPECT_FALSE(b->IsNull());
    // Writing keeps the column's binary form.
    old.query.Edit();
    b->SetAsBoolean(true);
    std::string raw;
    ASSERT_TRUE(old.query.GetRawFieldData(b, raw));
    // Setting true stores the single byte 0x01, the same binary form the column delivered.
    EXPECT_EQ(raw, std::string("\x01", 1));
    old.query.Cancel();

    Scripted current(50003);
    current.driver->columns = {{"b", 16, 1}};
    current.driver->rows = {{std::string("\x01", 1)}};
    current.query.SQL().SetText("select b from t");
    current.query.Open();
    // At 50003 the same one-byte column maps to ftWord instead of ftBoolean.
    EXPECT_EQ(current.query.FieldByName("b")->DataType(), ftWord);
}

TEST(DatasetProperties, DefaultsAndSideEffects) {
    TMySQLQuery q(nullptr);
    TMySQLTable t(nullptr);
    // Exact default option masks of a query and a table; they differ, so each class sets its own
    // defaults.
    EXPECT_EQ(q.Options().Bits(), 538625u);
    EXPECT_EQ(t.Options().Bits(), 540161u);
    EXPECT_EQ(q.Cursor(), -17);
    EXPECT_EQ(q.AffectedRows(), "0");
    EXPECT_EQ(q.LastInsertID(), "0");
    EXPECT_EQ(q.ResultType(), rtLocal);

    // Result type and connection sharing exclude each other: choosing rtIncremental clears
    // sharing, and sharing again returns the result type to rtLocal.
    q.SetResultType(rtIncremental);
    EXPECT_FALSE(q.ShareConnection()) << "a streaming result cannot share the connection";
    q.SetShareConnection(true);
    EXPECT_EQ(q.ResultType(), rtLocal);
    // The options stored contain doRetrieveFieldValues even though the set passed holds only
    // doSetToWord.
    q.SetOptions(TMySQLDatasetOptions{doSetToWord});
    EXPECT_TRUE(q.Options().Contains(doRetrieveFieldValues));
    // Switching cached updates off on a closed dataset only clears the bit.
    q.SetCachedUpdates(true);
    q.SetCachedUpdates(false);
    EXPECT_FALSE(q.CachedUpdates());
}

// Components owned by form are written as its children; the copy is read from that text and must
// write back identically.
TEST(DatasetProperties, FormRoundTrip) {
    TComponent form(nullptr);
    form.SetName("Form1");
    auto* server = OwnedComponent<TMySQLServer>(form);
    server->SetName("Server1");
    auto* d = OwnedComponent<TMySQLDataset>(form);
    d->SetName("Data1");
    d->SetServer(server);
    d->SetTableName("orders");
    d->SQL().SetText("select * from orders");
    d->SetResultType(rtIncremental);
    auto* q = OwnedComponent<TMySQLQuery>(form);
    q->SetName("Query1");
    q->SetServer(server);
    q->SetReadOnly(true);
    auto* t = OwnedComponent<TMySQLTable>(form);
    t->SetName("Table1");
    t->SetFieldName("id");
    auto* source = OwnedComponent<TDataSource>(form);
    source->SetName("Source1");
    source->SetDataSet(q);
    d->SetMasterSource(source);
    d->SetMasterFields("cust_id=id");
    // A master that leads back to the dataset itself is refused.
    auto* own = OwnedComponent<TDataSource>(form);
    own->SetName("Own1");
    own->SetDataSet(d);
    // own's dataset is d itself, so using it as d's master would make a loop; the setter throws
    // and d keeps Source1 as its master.
    EXPECT_THROW(d->SetMasterSource(own), EMySQLError);
    const std::string text = WriteComponentText(form);
    // What each class stores, and what it leaves out.
    EXPECT_NE(text.find("object Data1: TMySQLDataset"), std::string::npos) << text;
    EXPECT_NE(text.find("ResultType = rtIncremental"), std::string::npos) << text;
    // The table's FieldName is written under the key IndexFieldNames.
    EXPECT_NE(text.find("IndexFieldNames = 'id'"), std::string::npos) << text;
    EXPECT_EQ(text.find("SQLBatch"), std::string::npos) << "an empty batch is not stored";

    TComponent copy(nullptr);
    ReadComponentTextInto(copy, text);
    auto* d2 = dynamic_cast<TMySQLDataset*>(copy.FindComponent("Data1"));
    auto* q2 = dynamic_cast<TMySQLQuery*>(copy.FindComponent("Query1"));
    auto* t2 = dynamic_cast<TMySQLTable*>(copy.FindComponent("Table1"));
    ASSERT_TRUE(d2 && q2 && t2);
    EXPECT_EQ(d2->Server(), copy.FindComponent("Server1"));
    EXPECT_EQ(d2->TableName(), "orders");
    // The SQL lines come back with a "\r\n" line end after the last line.
    EXPECT_EQ(d2->SQL().Text(), "select * from orders\r\n");
    EXPECT_EQ(d2->ResultType(), rtIncremental);
    EXPECT_EQ(d2->MasterFields(), "cust_id=id");
    EXPECT_EQ(d2->GetDataSource(), copy.FindComponent("Source1"));
    EXPECT_TRUE(q2->ReadOnly());
    EXPECT_EQ(t2->FieldName(), "id");
    EXPECT_EQ(t2->Options().Bits(), 540161u);
    EXPECT_EQ(WriteComponentText(copy), text) << "written again, the form is the same";

    // The obsolete keys are read and switch their options.
    const std::string old = "object Form1: TComponent\n  object Old: TMySQLQuery\n    MacrosEnabled = False\n"
                            "    AllFieldValues = True\n  end\nend\n";
    TComponent oldForm(nullptr);
    ReadComponentTextInto(oldForm, old);
    auto* oldQuery = dynamic_cast<TMySQLQuery*>(oldForm.FindComponent("Old"));
    ASSERT_NE(oldQuery, nullptr);
    EXPECT_FALSE(oldQuery->Options().Contains(doMacrosEnabled));
    EXPECT_TRUE(oldQuery->Options().Contains(doRetrieveFieldValues));
}

}  // namespace
}  // namespace velmysql::test
