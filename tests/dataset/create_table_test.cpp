// Table creation: the script built from field and index definitions (the type of every
// field kind, the key lines, temporary tables, drop first, where the database name comes
// from, quoting), and on every driver: the script run by CreateTable and by an open with
// doAutoCreate, a table opened after creating it, a failing script, and the server's
// database script with the tables of its auto-create datasets.

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "live_server.h"
#include "velmysql/dataset/mysql_dataset.h"
#include "velmysql/db/fields.h"
#include "velmysql/drivers/mysql_error.h"

namespace velmysql::test {
namespace {

// Splits a script at each CR LF into its lines, without the separators. An empty script gives no
// lines. Text after the last CR LF records a test failure and is dropped, so every generated line
// must end with CR LF. Example: "use d;\r\nx\r\n" gives {"use d;", "x"}.
std::vector<std::string> LinesOf(const std::string& script) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < script.size()) {
        const std::size_t end = script.find("\r\n", at);
        EXPECT_NE(end, std::string::npos) << "every line ends with CR LF: " << script;
        if (end == std::string::npos) break;
        lines.push_back(script.substr(at, end - at));
        // Skips both bytes of the CR LF pair, so the next line starts right after it.
        at = end + 2;
    }
    return lines;
}

// A table "t" in the database "d", without a server.
void Describe(TMySQLDatasetBase& ds) {
    // Both names are set on the dataset itself. With no server attached, CreateTable(false) still
    // builds the script, and its first line is "use d;".
    ds.SetDatabaseName("d");
    ds.SetTableName("t");
}

// One field definition and the line the script must give its type. The line has a leading blank, "
// not null" when the field is required, and a trailing comma, because in the tests that use it
// another column always follows.
struct TypeCase {
    TFieldType type;
    int size;
    int precision;
    bool required;
    bool fixed;
    const char* line;
};

// The column lines of every field kind and the size limits between the text and blob
// types.
const TypeCase kTypeCases[] = {
    {ftString, 20, 0, true, false, " varchar(20) not null,"},
    {ftString, 255, 0, false, false, " varchar(255) ,"},
    {ftString, 256, 0, false, false, " text ,"},
    {ftString, 65535, 0, false, false, " text ,"},
    {ftString, 65536, 0, false, false, " mediumtext ,"},
    {ftString, 16777215, 0, true, false, " mediumtext not null,"},
    {ftString, 16777216, 0, false, false, " longtext ,"},
    {ftString, 10, 0, false, true, " char(10) ,"},
    {ftString, 300, 0, false, true, " text ,"},
    {ftFixedChar, 10, 0, true, false, " char(10) not null,"},
    {ftFixedChar, 256, 0, false, false, " text ,"},
    {ftUnknown, 5, 0, false, false, " varchar(5) ,"},
    {ftMemo, 70000, 0, false, false, " mediumtext ,"},
    {ftFmtMemo, 100, 0, false, false, " varchar(100) ,"},
    {ftWideString, 40, 0, true, false, " varchar(40) not null,"},
    {ftVariant, 300, 0, false, false, " text ,"},
    {ftSmallint, 0, 0, false, false, " smallint ,"},
    {ftInteger, 0, 0, true, false, " int not null,"},
    {ftWord, 0, 0, false, false, " int ,"},
    {ftBoolean, 0, 0, false, false, " tinyint(1) ,"},
    {ftFloat, 0, 0, true, false, " float not null,"},
    {ftCurrency, 2, 10, false, false, " decimal(10,2) ,"},
    {ftDate, 0, 0, false, false, " date ,"},
    {ftTime, 0, 0, true, false, " time not null,"},
    {ftDateTime, 0, 0, false, false, " datetime ,"},
    {ftBytes, 16, 0, false, false, " tinyblob ,"},
    {ftVarBytes, 255, 0, false, false, " tinyblob ,"},
    {ftBlob, 0, 0, false, false, " tinyblob ,"},
    {ftBlob, 256, 0, true, false, " blob not null,"},
    {ftGraphic, 65536, 0, false, false, " mediumblob ,"},
    {ftBlob, 16777216, 0, false, false, " longblob ,"},
    {ftAutoInc, 0, 0, false, false, " int not null auto_increment,"},
    {ftAutoInc, 0, 0, true, false, " int not null auto_increment,"},
    {ftLargeint, 0, 0, false, false, " bigint ,"},
    {ftTimeStamp, 0, 0, true, false, " timestamp not null,"},
    {ftBCD, 2, 12, false, false, " decimal(12,2) ,"},
    {ftFMTBcd, 30, 0, true, false, " decimal(65,30) not null,"},
    {ftGuid, 38, 0, true, false, " varchar(255) not null,"},
    {ftWideMemo, 10, 0, false, false, " varchar(255) ,"},
};

// Adds a field definition built from a case. The attribute set starts empty, so a case with
// neither flag has no attributes. The precision matters only for the decimal kinds: ftCurrency
// with size 2 and precision 10 gives decimal(10,2).
void AddField(TMySQLDatasetBase& ds, const std::string& name, const TypeCase& c) {
    TFieldDef* def = ds.FieldDefs().AddFieldDef();
    def->SetName(name);
    def->SetDataType(c.type);
    def->SetSize(c.size);
    def->SetPrecision(c.precision);
    TFieldAttributes attributes;
    if (c.required) attributes.Include(faRequired);
    if (c.fixed) attributes.Include(faFixed);
    def->SetAttributes(attributes);
}

// Each case gets a fresh table, so definitions do not pile up. The extra field "z" follows "f" so
// that the tested line is not the last column line, which would lose its comma.
TEST(CreateTableScript, EveryFieldKindHasItsColumnLine) {
    for (const TypeCase& c : kTypeCases) {
        TMySQLTable ds(nullptr);
        Describe(ds);
        AddField(ds, "f", c);
        ds.FieldDefs().Add("z", ftInteger);
        const std::vector<std::string> lines = LinesOf(ds.CreateTable(false));
        SCOPED_TRACE(std::string(FieldTypeName(c.type)) + " size " + std::to_string(c.size));
        ASSERT_EQ(lines.size(), 7u);
        EXPECT_EQ(lines[2], "f");
        EXPECT_EQ(lines[3], c.line);
    }
}

// Each column takes two lines, its name and then its type. The double blank in "create  table" is
// where "temporary" goes under doCreateTemp. The key's field list also opens on a line of its own,
// and the script ends with ");" and CR LF.
TEST(CreateTableScript, TheExampleTable) {
    TMySQLTable ds(nullptr);
    Describe(ds);
    ds.FieldDefs().Add("a", ftString, 20, true);
    ds.FieldDefs().Add("b", ftInteger);
    // An index with an empty name and ixPrimary becomes the unnamed " primary key (" line.
    ds.IndexDefs().Add("", "a", TIndexOptions{ixPrimary});
    EXPECT_EQ(ds.CreateTable(false),
              "use d;\r\ncreate  table if not exists t (\r\na\r\n varchar(20) not null,\r\nb\r\n int ,\r\n"
              " primary key (\r\na)\r\n);\r\n");
}

TEST(CreateTableScript, WithoutKeysTheLastColumnLineLosesItsComma) {
    TMySQLTable ds(nullptr);
    Describe(ds);
    // ftAutoInc writes "not null" even though the field was not added as required.
    ds.FieldDefs().Add("id", ftAutoInc);
    EXPECT_EQ(ds.CreateTable(false), "use d;\r\ncreate  table if not exists t (\r\nid\r\n int not null auto_increment\r\n);\r\n");
}

TEST(CreateTableScript, KeyLines) {
    TMySQLTable ds(nullptr);
    Describe(ds);
    ds.FieldDefs().Add("a", ftInteger, 0, true);
    ds.FieldDefs().Add("b", ftInteger, 0, true);
    ds.FieldDefs().Add("order date", ftDateTime);
    // Primary wins over unique; a unique and a plain index carry their names; the fields
    // are separated by ";" or ",", blanks around a name are not part of it, a blank inside
    // one is.
    ds.IndexDefs().Add("PRIMARY", "a;b", TIndexOptions{ixPrimary, ixUnique});
    ds.IndexDefs().Add("one b", "b", TIndexOptions{ixUnique});
    ds.IndexDefs().Add("by date", "order date; a ,b", TIndexOptions{ixDescending});
    const std::vector<std::string> lines = LinesOf(ds.CreateTable(false));
    const std::vector<std::string> keys(lines.begin() + 8, lines.end());
    EXPECT_EQ(keys, (std::vector<std::string>{" primary key (", "a,b),", " unique index `one b` (", "b),",
                                              " index `by date` (", "`order date`,a,b)", ");"}));
    EXPECT_EQ(lines[7], " datetime ,") << "the last column line keeps its comma before the keys";
}

TEST(CreateTableScript, WithoutFieldDefinitionsTheTableGetsAnIdKey) {
    TMySQLTable ds(nullptr);
    Describe(ds);
    // Index definitions do not count without field definitions.
    ds.IndexDefs().Add("by x", "x", TIndexOptions{});
    // Only the single ID line is written, with the column and its primary key on one line and no
    // CR LF between them.
    EXPECT_EQ(ds.CreateTable(false),
              "use d;\r\ncreate  table if not exists t (\r\nID int not null auto_increment,primary key (ID)\r\n);\r\n");
}

TEST(CreateTableScript, TemporaryAndDropFirst) {
    struct Case {
        TMySQLDatasetOptions extra;
        std::vector<std::string> head;
    };
    // The drop statement comes after "use d;" and before the create line.
    const Case cases[] = {
        {{}, {"use d;", "create  table if not exists t ("}},
        {{doCreateTemp}, {"use d;", "create temporary table if not exists t ("}},
        {{doDropIfExists}, {"use d;", "drop table if exists t;", "create  table if not exists t ("}},
        {{doDropIfExists, doCreateTemp},
         {"use d;", "drop table if exists t;", "create temporary table if not exists t ("}},
    };
    for (const Case& c : cases) {
        TMySQLTable ds(nullptr);
        Describe(ds);
        // The extra options are added to the dataset's current ones instead of replacing them.
        ds.SetOptions(ds.Options() + c.extra);
        std::vector<std::string> lines = LinesOf(ds.CreateTable(false));
        // Describe adds no field definitions, so each script has the ID body line and ");" after
        // its head. This check makes sure those two lines exist before the lines are cut down to
        // the head.
        ASSERT_GE(lines.size(), c.head.size() + 2);
        lines.resize(c.head.size());
        EXPECT_EQ(lines, c.head);
    }
}

// The dataset's database name is taken first, and the server's only when the dataset's is empty. A
// name with a blank is backquoted. The script is empty when neither database name is set, and also
// when the table name is empty even though both database names are set.
TEST(CreateTableScript, WhereTheDatabaseNameComesFrom) {
    struct Case {
        const char* dataset;
        const char* server;  // null: no server
        const char* table;
        const char* first;   // the first line; null: the empty script
    };
    const Case cases[] = {
        {"d", nullptr, "t", "use d;"},
        {"", nullptr, "t", nullptr},
        {"", "shop", "t", "use shop;"},
        {"my db", "shop", "t", "use `my db`;"},
        {"", "my shop", "t", "use `my shop`;"},
        {"", "", "t", nullptr},
        {"d", "shop", "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.dataset) + "/" + (c.server ? c.server : "no server") + "/" + c.table);
        // A server object exists for every case but is attached only when the case names one.
        // Without it, the dataset's own name is the only source.
        TMySQLServer server(nullptr);
        server.SetDatabaseName(c.server != nullptr ? c.server : "");
        TMySQLTable ds(nullptr);
        if (c.server != nullptr) ds.SetServer(&server);
        ds.SetDatabaseName(c.dataset);
        ds.SetTableName(c.table);
        const std::string script = ds.CreateTable(false);
        if (c.first == nullptr) {
            EXPECT_EQ(script, "");
            // Nothing to run: no connection is asked for (the server is not connected).
            EXPECT_EQ(ds.CreateTable(true), "");
            EXPECT_FALSE(server.Connected());
        } else {
            ASSERT_FALSE(LinesOf(script).empty());
            EXPECT_EQ(LinesOf(script).front(), c.first);
        }
        // The server's seam answers the same script.
        EXPECT_EQ(ds.TableCreationScript(), script);
    }
}

// A backquote inside a name is doubled ("my`db" becomes `my``db`). The reserved word select and
// names with blanks are quoted too, all without a server to ask. ftCurrency added with no size or
// precision gives decimal(0,0). An index without options writes a plain " index" line with its
// name quoted.
TEST(CreateTableScript, NamesAreQuotedAlsoWithoutAServer) {
    TMySQLTable ds(nullptr);
    ds.SetDatabaseName("my`db");
    ds.SetTableName("order items");
    ds.FieldDefs().Add("select", ftInteger);
    ds.FieldDefs().Add("unit price", ftCurrency);
    ds.IndexDefs().Add("by`price", "unit price;select", TIndexOptions{});
    ds.SetOptions(ds.Options() + TMySQLDatasetOptions{doDropIfExists});
    EXPECT_EQ(ds.CreateTable(false),
              "use `my``db`;\r\ndrop table if exists `order items`;\r\ncreate  table if not exists `order items` (\r\n"
              "`select`\r\n int ,\r\n`unit price`\r\n decimal(0,0) ,\r\n index `by``price` (\r\n`unit price`,`select`)\r\n"
              ");\r\n");
}

// Describe gives a non-empty script starting with "use d;", and running it with no server attached
// raises EMySQLError.
TEST(CreateTableScript, RunningNeedsAServer) {
    TMySQLTable ds(nullptr);
    Describe(ds);
    EXPECT_THROW(ds.CreateTable(true), EMySQLError);
}

// ---------------------------------------------------------------- on the live server

class CreateTableLive : public LiveDataset {
protected:
    // Returns an unopened table on the shared server. Extra options are added to the default ones,
    // so a caller passing none keeps the defaults as they are.
    std::unique_ptr<TMySQLTable> Table(const std::string& name, TMySQLDatasetOptions extra = {}) {
        auto t = std::make_unique<TMySQLTable>(nullptr);
        t->SetServer(server.get());
        t->SetTableName(name);
        t->SetOptions(t->Options() + extra);
        return t;
    }
    // "show columns" of a table: name, type, null, key, default, extra per column.
    std::vector<std::vector<std::string>> Columns(const std::string& table) {
        TMySQLQuery q(nullptr);
        q.SetServer(server.get());
        // The server quotes the table name, so names that need backquotes work too.
        q.SQL().SetText("show columns from " + server->FormatIdentifier(table));
        q.Open();
        std::vector<std::vector<std::string>> rows;
        // Each row holds the columns of "show columns" in order: index 0 is the name, 1 the type,
        // 2 the null flag and 5 the extra text.
        for (q.First(); !q.Eof(); q.Next()) {
            std::vector<std::string> row;
            for (int i = 0; i < q.FieldCount(); ++i) row.push_back(q.Fields()[i]->AsString());
            rows.push_back(row);
        }
        return rows;
    }
};

// All 39 cases go into one table as c0 to c38. Two of them are ftAutoInc, so the loop below keeps
// the first as auto-increment with a primary key and turns the second into a required int.
TEST_P(CreateTableLive, EveryFieldKindMakesItsColumn) {
    auto t = Table("kinds");
    int n = 0;
    for (const TypeCase& c : kTypeCases) AddField(*t, "c" + std::to_string(n++), c);
    // A table has one auto-increment column, and it is a key: the second becomes an int.
    int autoInc = 0;
    for (int i = 0; i < t->FieldDefs().Count(); ++i) {
        TFieldDef* def = t->FieldDefs()[i];
        if (def->DataType() != ftAutoInc) continue;
        // autoInc is 0 for the first ftAutoInc definition, which gets the primary index. For the
        // second it is 1, and that definition becomes ftInteger while keeping its required flag.
        if (autoInc++ > 0) def->SetDataType(ftInteger);
        else t->IndexDefs().Add("", def->Name(), TIndexOptions{ixPrimary});
    }
    std::vector<std::string> sent;
    // The handler records each statement as it is sent. The script runs as exactly two statements,
    // the use and the create.
    t->OnExecSQL = [&sent](TMySQLDatasetBase*, std::string& sql, bool&) { sent.push_back(sql); };
    const std::string script = t->CreateTable(true);
    ASSERT_EQ(sent.size(), 2u) << "the use and the create statement";
    // The table has no database name of its own, so the script uses the server's name as the
    // server quotes it.
    EXPECT_EQ(sent[0], "use " + server->FormatIdentifier(server->DatabaseName()) + ";");
    EXPECT_EQ(t->LastStatement(), sent[1]);
    EXPECT_EQ(LinesOf(script).front(), sent[0]);

    const auto columns = Columns("kinds");
    ASSERT_EQ(columns.size(), std::size(kTypeCases));
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const TFieldDef* def = t->FieldDefs()[static_cast<int>(i)];
        // The type as the server writes it back: the script's type word (a display width
        // may follow, e.g. int(11)).
        std::string line = LinesOf(script)[3 + 2 * i];
        // The type word runs from after the leading blank to the next blank. " varchar(20) not
        // null," gives "varchar(20)", and " int not null auto_increment," gives "int".
        std::string expected = line.substr(1, line.find(' ', 1) - 1);
        SCOPED_TRACE(columns[i][0] + " " + line);
        EXPECT_EQ(columns[i][0], def->Name());
        const std::string& type = columns[i][1];
        // For the integer types only the prefix is compared, because the server may add a display
        // width such as int(11).
        if (expected == "int" || expected == "smallint" || expected == "bigint")
            EXPECT_EQ(type.substr(0, expected.size()), expected);
        else
            EXPECT_EQ(type, expected);
        // The auto-increment column is written "not null" whether or not it was required, so it
        // reads back "NO" in the null column.
        const bool notNull = def->Required() || def->DataType() == ftAutoInc;
        EXPECT_EQ(columns[i][2], notNull ? "NO" : "YES");
        // Only the first ftAutoInc definition still has that type, so exactly one column carries
        // auto_increment.
        EXPECT_EQ(columns[i][5].find("auto_increment") != std::string::npos, def->DataType() == ftAutoInc);
    }
}

// With doAutoCreate, the open runs the create script first and then opens the new table.
// Afterwards the field and index definitions are read back from the server. The primary index is
// named "PRIMARY", and the fields of "by date" come back joined by ";" without the blank that was
// written after it.
TEST_P(CreateTableLive, AutoCreateOnOpenMakesTheTableAndOpensIt) {
    auto t = Table("items", {doAutoCreate});
    t->FieldDefs().Add("id", ftAutoInc);
    t->FieldDefs().Add("name", ftString, 30, true);
    t->FieldDefs().Add("order date", ftDateTime);
    t->FieldDefs().Add("note", ftMemo, 1000);
    t->IndexDefs().Add("", "id", TIndexOptions{ixPrimary});
    t->IndexDefs().Add("by name", "name", TIndexOptions{ixUnique});
    t->IndexDefs().Add("by date", "order date; name", TIndexOptions{});
    t->Open();
    EXPECT_TRUE(t->Active());
    EXPECT_EQ(t->RecordCount(), 0);
    // The definitions are now the server's.
    ASSERT_EQ(t->FieldDefs().Count(), 4);
    EXPECT_EQ(t->FieldDefs()[0]->DataType(), ftAutoInc);
    EXPECT_EQ(t->FieldDefs()[1]->Name(), "name");
    EXPECT_TRUE(t->FieldDefs()[1]->Required());
    EXPECT_EQ(t->FieldDefs()[1]->DataType(), ftString);
    EXPECT_EQ(t->FieldDefs()[2]->Name(), "order date");
    EXPECT_EQ(t->FieldDefs()[2]->DataType(), ftDateTime);
    ASSERT_EQ(t->IndexDefs().Count(), 3);
    EXPECT_EQ(t->IndexDefs()[0]->Name(), "PRIMARY");
    EXPECT_EQ(t->IndexDefs()[0]->Fields(), "id");
    EXPECT_TRUE(t->IndexDefs()[0]->Options().Contains(ixPrimary));
    const TIndexDef* byName = t->IndexDefs().Find("by name");
    EXPECT_EQ(byName->Fields(), "name");
    EXPECT_TRUE(byName->Options().Contains(ixUnique));
    const TIndexDef* byDate = t->IndexDefs().Find("by date");
    EXPECT_EQ(byDate->Fields(), "order date;name");
    EXPECT_FALSE(byDate->Options().Contains(ixUnique));
    t->Close();

    // A second open keeps the existing table and its rows.
    Exec("insert into items (name) values ('pen'), ('ink')");
    t->Open();
    EXPECT_EQ(t->RecordCount(), 2);
    t->Close();
    // doDropIfExists drops the table first, on every open.
    t->SetOptions(t->Options() + TMySQLDatasetOptions{doDropIfExists});
    t->Open();
    EXPECT_EQ(t->RecordCount(), 0);
    EXPECT_EQ(Columns("items").size(), 4u);
}

// doCreateTemp makes the script say "create temporary table". The open still succeeds and reads
// the field "v" back, but the table does not appear in TableNames.
TEST_P(CreateTableLive, TemporaryTableLivesOnTheDatasetsConnection) {
    auto t = Table("scratch", {doAutoCreate, doCreateTemp});
    t->FieldDefs().Add("v", ftInteger, 0, true);
    t->Open();
    EXPECT_TRUE(t->Active());
    EXPECT_EQ(t->FieldDefs()[0]->Name(), "v");
    // A temporary table is not among the database's tables.
    for (const std::string& name : TableNames()) EXPECT_NE(name, "scratch");
}

// With neither field nor index definitions, the script makes the single auto-increment ID column
// seen in WithoutFieldDefinitionsTheTableGetsAnIdKey.
TEST_P(CreateTableLive, WithoutTableDefinitionsTheIdTableIsMade) {
    auto t = Table("bare", {doAutoCreate});
    t->Open();
    ASSERT_EQ(t->FieldDefs().Count(), 1);
    EXPECT_EQ(t->FieldDefs()[0]->Name(), "ID");
    EXPECT_EQ(t->FieldDefs()[0]->DataType(), ftAutoInc);
}

// The index names a column "x" that the table lacks, so the server rejects the create statement
// with error 1072. The error reaches the caller from Open, the dataset stays inactive, and no
// table "broken" is left behind.
TEST_P(CreateTableLive, FailingScriptRaisesAndTheDatasetStaysClosed) {
    auto t = Table("broken", {doAutoCreate});
    t->FieldDefs().Add("a", ftInteger);
    t->IndexDefs().Add("by x", "x", TIndexOptions{});
    try {
        t->Open();
        FAIL() << "opened with a key on a missing column";
    } catch (const EMySQLError& e) {
        EXPECT_EQ(e.ErrorCode(), 1072) << e.Message();
    }
    EXPECT_FALSE(t->Active());
    for (const std::string& name : TableNames()) EXPECT_NE(name, "broken");
}

// The dataset's database name wins over the server's, so the script begins with a use of the other
// database and the table is made there. GetTableNames of that database then lists only this table.
// The database is dropped at the end.
TEST_P(CreateTableLive, ScriptOfAnotherDatabaseSelectsIt) {
    const std::string other = server->DatabaseName() + "_o";
    Exec("create database if not exists " + server->FormatIdentifier(other));
    auto t = Table("elsewhere", {doAutoCreate});
    t->SetDatabaseName(other);
    t->FieldDefs().Add("v", ftInteger);
    EXPECT_NO_THROW(t->Open());
    TStringList list;
    server->GetTableNames(other, list);
    EXPECT_EQ(list.Text(), "elsewhere\r\n");
    t->Close();
    Exec("drop database " + server->FormatIdentifier(other));
}

TEST_P(CreateTableLive, DatabaseScriptHoldsTheTablesOfAutoCreateDatasets) {
    // A named dataset of the server's factory and a registered one create their tables; a
    // dataset without doAutoCreate adds nothing.
    TMySQLDataset* named = server->NewDataset("Orders", "orders");
    named->SetOptions(named->Options() + TMySQLDatasetOptions{doAutoCreate});
    named->FieldDefs().Add("id", ftInteger, 0, true);
    named->IndexDefs().Add("", "id", TIndexOptions{ixPrimary});
    auto registered = Table("notes", {doAutoCreate});
    registered->FieldDefs().Add("text", ftString, 40);
    auto plain = Table("plain");
    plain->FieldDefs().Add("x", ftInteger);

    const std::string db = server->FormatIdentifier(server->DatabaseName());
    // The script drops, creates and selects the server's database. Then comes the table script of
    // each auto-create dataset, each followed by an empty line, and one more use at the end.
    // "plain" has no doAutoCreate and adds nothing. "text" is backquoted, and the single column
    // line of notes has no comma.
    const std::string script = server->CreateDatabase(false);
    EXPECT_EQ(script, "drop database if exists " + db + ";\r\ncreate database if not exists " + db + ";\r\nuse " + db +
                          ";\r\n"
                          "use " + db + ";\r\ncreate  table if not exists orders (\r\nid\r\n int not null,\r\n"
                          " primary key (\r\nid)\r\n);\r\n\r\n"
                          "use " + db + ";\r\ncreate  table if not exists notes (\r\n`text`\r\n varchar(40) \r\n);\r\n\r\n"
                          "use " + db + ";\r\n");

    // The script runs: the database is made afresh with both tables.
    Exec("create table leftover (x int)");
    // Running the script drops the database together with the table "leftover" made just before,
    // so only the two auto-create tables remain. The final use leaves the session on the server's
    // database.
    server->CreateDatabase(true);
    EXPECT_EQ(TableNames(), (std::vector<std::string>{"notes", "orders"}));
    EXPECT_EQ(server->ConnectionDatabase(nullptr), server->DatabaseName());
}

// Runs each CreateTableLive test once for every driver.
VEL_DATASET_DRIVERS(CreateTableLive);

}  // namespace
}  // namespace velmysql::test
