// Values written by datasets under other character sets and sql_modes, through every
// driver: a posted field, a ":" parameter and a provider's "?" mark are escaped for the
// connection the statement runs on, so the other rows and columns stay as they were.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "live_server.h"
#include "velmysql/dataset/mysql_dataset.h"
#include "velmysql/db/fields.h"
#include "velmysql/db/data_source.h"
#include "velmysql/db/params.h"
#include "velmysql/drivers/mysql_error.h"
#include "velmysql/textutil/inistrings.h"

namespace velmysql::test {
namespace {

class CharsetTest : public LiveDataset {
protected:
    std::unique_ptr<TMySQLQuery> Query(const std::string& sql, bool shared = true) {
        auto q = std::make_unique<TMySQLQuery>(nullptr);
        q->SetServer(server.get());
        q->SQL().SetText(sql);
        if (!shared) q->SetOptions(q->Options() - TMySQLDatasetOptions{doShareConnection});
        return q;
    }
    // The rows of t as "id:hex(note):other", read on the server's connection.
    std::vector<std::string> Rows() {
        auto q = Query("select concat(id, ':', hex(note), ':', other) from t order by id");
        q->Open();
        std::vector<std::string> rows;
        for (; !q->Eof(); q->Next()) rows.push_back(q->Fields()[0]->AsString());
        return rows;
    }
    void Fill() {
        Exec("create table t (id int primary key, note varbinary(64), other varchar(10))");
        Exec("insert into t values (1, 'keep', 'a'), (2, 'keep', 'b')");
    }
    static std::string Hex(const std::string& bytes) {
        static constexpr char kDigits[] = "0123456789ABCDEF";
        std::string out;
        for (unsigned char c : bytes) out += std::string{kDigits[c >> 4], kDigits[c & 15]};
        return out;
    }
    // Opens sql on t, changes row 1's note to v and posts it.
    void PostNote(const std::string& sql, bool shared, const std::string& v) {
        auto q = Query(sql, shared);
        q->SetTableName("t");
        q->Open();
        q->Edit();
        q->FieldByName("note")->SetAsString(v);
        q->Post();
    }
    // What t must hold once row 1's note is v.
    static std::vector<std::string> Expected(const std::string& v) {
        return {"1:" + Hex(v) + ":a", "2:" + Hex("keep") + ":b"};
    }
    // Asks for the character set in the [client] section, keeping the other sections.
    void UseCharacterSet(const std::string& name) {
        server->SetParamsText(WriteIniString(server->Params().Text(), "client", "default-character-set", name));
        server->Connect();
    }
};

// A lead byte of gbk before a quote: byte by byte, "\xbf'" became "\xbf\\'", which gbk
// reads as one character and a free quote.
TEST_P(CharsetTest, GbkValuesStayInTheirLiterals) {
    UseCharacterSet("gbk");
    Fill();
    auto check = Query("select @@character_set_client, @@character_set_results");
    check->Open();
    EXPECT_EQ(check->Fields()[0]->AsString(), "gbk");
    EXPECT_EQ(check->Fields()[1]->AsString(), "gbk");
    const std::vector<std::string> values = {"\xbf', other = 'pwn', note = '", "\xbf\\', other = 'pwn' #",
                                             "\xbf' or 1=1 -- ", "\xbf", "\xbf\\", std::string("\0\xbf'\x1a", 4)};
    for (bool shared : {true, false}) {
        for (const std::string& v : values) {
            SCOPED_TRACE(::testing::PrintToString(v) + (shared ? " shared" : " private"));
            PostNote("select * from t order by id", shared, v);
            EXPECT_EQ(Rows(), Expected(v));
            // As a parameter, in a condition.
            auto p = Query("select id from t where note = :v", shared);
            p->ParamByName("v")->SetAsString(v);
            p->Open();
            EXPECT_EQ(p->RecordCount(), 1);
            EXPECT_EQ(p->Fields()[0]->AsString(), "1");
            Exec("update t set note = 'keep' where id = 1");
        }
    }
    // A provider's "?" marks.
    auto q = Query("select * from t");
    TParams params;
    TParam* p = params.AddParam();
    p->SetName("x");
    p->SetValue(Variant(values[1]));
    EXPECT_EQ(q->PSExecuteStatement("update t set note = ? where id = 1", &params), 1);
    EXPECT_EQ(Rows(), Expected(values[1]));
}

// A master's value under gbk becomes the detail's condition: the detail shows exactly the
// rows of that value.
TEST_P(CharsetTest, MasterValuesStayInTheDetailsCondition) {
    UseCharacterSet("gbk");
    Exec("create table m (id int primary key, k varbinary(40))");
    Exec("create table d (id int primary key, k varbinary(40))");
    const std::string nasty = "\xbf' or 1=1 #";
    auto master = Query("select * from m order by id");
    master->Open();
    master->Append();
    master->FieldByName("id")->SetAsInteger(1);
    master->FieldByName("k")->SetAsString(nasty);
    master->Post();
    Exec("insert into m values (2, 'plain')");
    Exec("insert into d values (10, 'plain'), (11, 'plain'), (12, 'other')");
    master->Close();
    master->Open();
    TDataSource source(nullptr);
    source.SetDataSet(master.get());
    auto detail = Query("select * from d order by id");
    detail->SetMasterSource(&source);
    detail->SetMasterFields("k=k");
    detail->Open();
    EXPECT_TRUE(detail->IsEmpty()) << detail->LastStatement();
    master->Next();
    EXPECT_EQ(detail->RecordCount(), 2) << detail->LastStatement();
}

// The texts of the drivers' table, posted through a dataset on a utf8mb4 connection and
// read back: the server holds the very bytes.
TEST_P(CharsetTest, PostedTextsAreStoredAsWritten) {
    Exec("create table t (id int primary key, txt varchar(40) character set utf8mb4, bin varbinary(40))");
    const struct {
        const char* name;
        std::string value;
        bool text;
    } cases[] = {
        {"ASCII", "plain", true},
        {"Latin-1 letters", "Gr\xc3\xbc\xc3\x9f\x65", true},
        {"CJK", "\xe6\x9d\xb1\xe4\xba\xac", true},
        {"emoji", "\xf0\x9f\x98\x80", true},
        {"quotes and backslashes", "it's \"q\" \\ \\' end", true},
        {"zero byte", std::string("a\0b", 3), true},
        {"control-Z", "a\x1a", true},
        {"lone 0x80", "\x80", false},
    };
    auto q = Query("select * from t order by id");
    q->SetTableName("t");
    q->Open();
    int id = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        q->Append();
        q->FieldByName("id")->SetAsInteger(++id);
        if (c.text) q->FieldByName("txt")->SetAsString(c.value);
        q->FieldByName("bin")->SetAsString(c.value);
        q->Post();
        auto check = Query("select hex(txt), hex(bin) from t where id = " + std::to_string(id));
        check->Open();
        EXPECT_EQ(check->Fields()[1]->AsString(), Hex(c.value));
        if (c.text) {
            EXPECT_EQ(check->Fields()[0]->AsString(), Hex(c.value));
        }
    }
    q->Close();
    q->Open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(q->FieldByName("bin")->AsString(), c.value);
        if (c.text) {
            EXPECT_EQ(q->FieldByName("txt")->AsString(), c.value);
        }
        q->Next();
    }
}

// NO_BACKSLASH_ESCAPES on the dataset's own connection only, then on the server's only: the
// values are escaped for the dataset's connection either way.
TEST_P(CharsetTest, EscapingFollowsTheDatasetsSqlMode) {
    Fill();
    const std::string nbe = "set session sql_mode = concat(@@sql_mode, ',NO_BACKSLASH_ESCAPES')";
    const std::vector<std::string> values = {"\\', other = 'pwn' #", "C:\\", "x\\' or 1=1 -- ", "'"};
    for (bool onDataset : {true, false}) {
        if (!onDataset) Exec(nbe);
        for (const std::string& v : values) {
            SCOPED_TRACE(::testing::PrintToString(v) + (onDataset ? " (dataset's mode)" : " (server's mode)"));
            PostNote((onDataset ? nbe + ";\r\n" : std::string()) + "select * from t order by id", false, v);
            EXPECT_EQ(Rows(), Expected(v));
            Exec("update t set note = 'keep' where id = 1");
        }
    }
}

// A script a dataset sends reads its strings as the dataset's session does: under
// NO_BACKSLASH_ESCAPES 'C:\' is a whole string and the statement after it one of its
// own, when opening, in ExecSQLBatch and in the cached statements alike.
TEST_P(CharsetTest, ScriptsReadStringsAsTheSessionDoes) {
    Fill();
    Exec("set session sql_mode = concat(@@sql_mode, ',NO_BACKSLASH_ESCAPES')");
    auto q = Query("select 'C:\\' as p; select 'x' as q");
    q->Open();
    EXPECT_EQ(q->FieldByName("q")->AsString(), "x");

    TStringList batch;
    batch.SetText("update t set other = 'C:\\' where id = 1; update t set other = 'y' where id = 2;");
    EXPECT_TRUE(q->ExecSQLBatch(batch));
    q->ExecSQL("update t set note = 'D:\\' where id = 2; update t set note = 'z' where id = 1;", false, true);
    q->ApplyUpdates();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"1:" + Hex("z") + ":C:\\", "2:" + Hex("D:\\") + ":y"}));
}

TEST_P(CharsetTest, MisnamedCharacterSetKeyRefusesToConnect) {
    const std::string params = server->Params().Text();
    server->SetParamsText(WriteIniString(params, "client", "charset", "gbk"));
    try {
        server->Connect();
        FAIL() << "connected with a key that names nothing";
    } catch (const EMySQLError& e) {
        EXPECT_EQ(e.ErrorCode(), 2019);
        EXPECT_NE(e.Message().find("'charset'"), std::string::npos) << e.Message();
    }
    EXPECT_FALSE(server->Connected());
    server->SetParamsText(params);
}

VEL_DATASET_DRIVERS(CharsetTest);

}  // namespace
}  // namespace velmysql::test
