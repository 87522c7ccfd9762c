// Names the server reports stay one name in the statements a dataset writes, on every
// driver: a column or table whose name holds ",", ";", "." or a backquote, and every word
// of the reserved-word list as a column. An edit, an insert and a delete must touch exactly
// the intended row and column, which the tests check by comparing every table of the
// database before and after.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "live_server.h"
#include "velmysql/dataset/mysql_dataset.h"
#include "velmysql/db/fields.h"
#include "velmysql/drivers/identifiers.h"

namespace velmysql::test {
namespace {

using Row = std::vector<std::optional<std::string>>;

// A table's columns and its rows in sorted order.
struct TableData {
    std::vector<std::string> columns;
    std::vector<Row> rows;
    bool operator==(const TableData&) const = default;

    size_t Column(const std::string& name) const {
        const auto at = std::find(columns.begin(), columns.end(), name);
        EXPECT_NE(at, columns.end()) << name;
        return static_cast<size_t>(at - columns.begin());
    }
    // The row whose column Key holds Value.
    Row& RowWhere(const std::string& key, const std::string& value) {
        const size_t k = Column(key);
        const auto at = std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r[k] == value; });
        EXPECT_NE(at, rows.end()) << key << "=" << value;
        return *at;
    }
    void Sort() { std::sort(rows.begin(), rows.end()); }
};

// Every table of the database by its name.
using Contents = std::map<std::string, TableData>;

std::ostream& operator<<(std::ostream& out, const TableData& table) {
    for (const std::string& c : table.columns) out << c << "|";
    for (const Row& row : table.rows) {
        out << "\n";
        for (const auto& v : row) out << (v ? *v : "NULL") << "|";
    }
    return out;
}

class IdentifiersLiveTest : public LiveDataset {
protected:
    std::unique_ptr<TMySQLQuery> Query(const std::string& sql) {
        auto q = std::make_unique<TMySQLQuery>(nullptr);
        q->SetServer(server.get());
        q->SQL().SetText(sql);
        return q;
    }
    // The tables are read with hand-quoted names, apart from the code under test.
    static std::string Quoted(const std::string& name) {
        std::string out = "`";
        for (char c : name) out += c == '`' ? std::string("``") : std::string(1, c);
        return out + "`";
    }
    Contents Read() {
        Contents contents;
        for (const std::string& name : TableNames()) {
            auto q = Query("select * from " + Quoted(name));
            q->Open();
            TableData& table = contents[name];
            for (int i = 0; i < q->FieldCount(); ++i) table.columns.push_back(q->Fields()[i]->FieldName());
            for (q->First(); !q->Eof(); q->Next()) {
                Row row;
                for (int i = 0; i < q->FieldCount(); ++i) {
                    TField* f = q->Fields()[i];
                    row.push_back(f->IsNull() ? std::nullopt : std::optional<std::string>(f->AsString()));
                }
                table.rows.push_back(std::move(row));
            }
            table.Sort();
        }
        return contents;
    }
    void DropTables() {
        for (const std::string& name : TableNames()) Exec("drop table " + Quoted(name));
    }
    static void MoveTo(TDataSet& ds, const std::string& field, const std::string& value) {
        for (ds.First(); !ds.Eof(); ds.Next())
            if (ds.FieldByName(field)->AsString() == value) return;
        ADD_FAILURE() << "no record with " << field << "=" << value;
    }
};

// A table under test with two rows, keys 1 and 2, alike in every other column, so that a
// condition that loses the key column matches both; decoy columns (and tables) carry the
// names that a name taken apart would turn into.
struct OddNameCase {
    const char* what;
    std::vector<std::string> setup;
    const char* table;  // as the server lists it
    const char* key;    // the primary key column
    const char* value;  // the column the edit and the insert write
};

const OddNameCase kOddNames[] = {
    {"a key holding a comma",
     {"create table t (`k,a` int primary key, k int, a int, v int)", "insert into t values (1,5,5,0),(2,5,5,0)"},
     "t", "k,a", "v"},
    {"a key holding a semicolon",
     {"create table t (`a;b` int primary key, a int, b int, v int)", "insert into t values (1,5,5,0),(2,5,5,0)"},
     "t", "a;b", "v"},
    {"a dotted key",
     {"create table t (`t.id` int primary key, id int, v int)", "insert into t values (1,1,0),(2,1,0)"},
     "t", "t.id", "v"},
    {"a dotted column",
     {"create table t (id int primary key, `t.v` int, v int)", "insert into t values (1,0,0),(2,0,0)"},
     "t", "id", "t.v"},
    {"a column named in backquotes",
     {"create table t (id int primary key, ```v``` int, v int)", "insert into t values (1,0,0),(2,0,0)"},
     "t", "id", "`v`"},
    {"a key with a backquote inside",
     {"create table t (`x``y` int primary key, x int, y int, v int)", "insert into t values (1,5,5,0),(2,5,5,0)"},
     "t", "x`y", "v"},
    {"reserved words of current servers",
     {"create table `over` (`range` int primary key, `rows` int, `returning` int)",
      "insert into `over` values (1,0,0),(2,0,0)"},
     "over", "range", "rows"},
    {"a dotted table",
     {"create table `t.x` (id int primary key, v int)", "insert into `t.x` values (1,0),(2,0)"},
     "t.x", "id", "v"},
    {"a table named in backquotes",
     {"create table ```t``` (id int primary key, v int)", "insert into ```t``` values (1,0),(2,0)",
      "create table t (id int primary key, v int)", "insert into t values (1,0),(2,0)"},
     "`t`", "id", "v"},
};

TEST_P(IdentifiersLiveTest, OddNamesStayOneNameThroughUpdateInsertAndDelete) {
    for (const OddNameCase& c : kOddNames) {
        SCOPED_TRACE(c.what);
        DropTables();
        for (const std::string& sql : c.setup) Exec(sql);
        auto q = Query("select * from " + Quoted(c.table));
        q->Open();
        Contents expected = Read();
        TableData& table = expected[c.table];

        MoveTo(*q, c.key, "1");
        q->Edit();
        q->FieldByName(c.value)->SetAsInteger(9);
        q->Post();
        table.RowWhere(c.key, "1")[table.Column(c.value)] = "9";
        EXPECT_EQ(Read(), expected) << q->LastStatement();

        q->Append();
        q->FieldByName(c.key)->SetAsInteger(3);
        q->FieldByName(c.value)->SetAsInteger(7);
        q->Post();
        Row added(table.columns.size());
        added[table.Column(c.key)] = "3";
        added[table.Column(c.value)] = "7";
        table.rows.push_back(added);
        table.Sort();
        EXPECT_EQ(Read(), expected) << q->LastStatement();

        MoveTo(*q, c.key, "1");
        q->Delete();
        table.rows.erase(std::find(table.rows.begin(), table.rows.end(), table.RowWhere(c.key, "1")));
        EXPECT_EQ(Read(), expected) << q->LastStatement();
    }
}

TEST_P(IdentifiersLiveTest, EveryReservedWordAsAColumn) {
    std::vector<std::string> words;
    const std::string& text = MySQLReservedWordText();
    for (size_t at = 1, end; at < text.size(); at = end + 1) {
        end = text.find(',', at);
        words.push_back(text.substr(at, end - at));
    }
    // Without a primary key the row is named by every column, so each word stands in the
    // where clause of the update and the delete as well as in their lists.
    std::string create = "create table `range` (", ones, twos;
    for (const std::string& w : words) {
        create += (ones.empty() ? "" : ",") + Quoted(w) + " int";
        ones += ones.empty() ? "1" : ",1";
        twos += twos.empty() ? "2" : ",2";
    }
    Exec(create + ")");
    Exec("insert into `range` values (" + ones + "),(" + twos + ")");
    auto q = Query("select * from `range`");
    q->Open();
    ASSERT_EQ(q->FieldCount(), static_cast<int>(words.size()));
    Contents expected = Read();
    TableData& table = expected["range"];
    auto setAll = [&](int value) {
        for (int i = 0; i < q->FieldCount(); ++i) q->Fields()[i]->SetAsInteger(value);
    };

    MoveTo(*q, words.front(), "1");
    q->Edit();
    setAll(3);
    q->Post();
    Row threes(words.size(), "3");
    table.RowWhere(words.front(), "1") = threes;
    table.Sort();
    EXPECT_EQ(Read(), expected) << q->LastStatement();

    q->Append();
    setAll(4);
    q->Post();
    table.rows.push_back(Row(words.size(), "4"));
    table.Sort();
    EXPECT_EQ(Read(), expected) << q->LastStatement();

    MoveTo(*q, words.front(), "3");
    q->Delete();
    table.rows.erase(std::find(table.rows.begin(), table.rows.end(), threes));
    EXPECT_EQ(Read(), expected) << q->LastStatement();
}

TEST_P(IdentifiersLiveTest, CreatedTableHasTheColumnsOfItsFieldDefinitions) {
    // Field definitions often come from a result: their names are column names, each one
    // name, not a qualified name nor a list.
    const std::vector<std::string> names = {"id", "t.v", "`v`", "k,a", "a;b", "range"};
    TMySQLTable made(nullptr);
    made.SetServer(server.get());
    made.SetTableName("t");
    for (const std::string& name : names) made.FieldDefs().Add(name, ftInteger);
    made.IndexDefs().Add("i.x", "range", TIndexOptions{});
    made.CreateTable(true);
    EXPECT_EQ(Read()["t"].columns, names);
    auto index = Query("show index from t");
    index->Open();
    EXPECT_EQ(index->FieldByName("Key_name")->AsString(), "i.x");
    EXPECT_EQ(index->FieldByName("Column_name")->AsString(), "range");
}

TEST_P(IdentifiersLiveTest, IndexFieldsAreWholeNames) {
    Exec("create table t (id int primary key, idx int, key (idx))");
    auto q = Query("select * from t");
    q->Open();
    EXPECT_EQ(q->IndexKeyList(), "idx");
    EXPECT_FALSE(q->FieldByName("id")->IsIndexField());
    EXPECT_TRUE(q->FieldByName("idx")->IsIndexField());
}

VEL_DATASET_DRIVERS(IdentifiersLiveTest);

}  // namespace
}  // namespace velmysql::test
