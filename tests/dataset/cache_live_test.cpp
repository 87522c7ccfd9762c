// Cached and transactional edits never lost, reordered or applied twice: values the
// splitter could misread, a close or a destruction with edits waiting, settings that
// would close the dataset, and a commit that fails.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "live_server.h"
#include "velmysql/dataset/mysql_dataset.h"
#include "velmysql/drivers/mysql_error.h"
#include "velmysql/rtl/application.h"

namespace velmysql::test {
namespace {

std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

class CacheTest : public LiveDataset {
protected:
    std::unique_ptr<TMySQLQuery> Opened(const std::string& sql) {
        auto q = std::make_unique<TMySQLQuery>(nullptr);
        q->SetServer(server.get());
        q->SQL().SetText(sql);
        q->SetTableName("t");
        q->OnExecSQL = [this](TMySQLDatasetBase*, std::string& text, bool&) {
            sent.push_back(text);
            if (failOn == text) throw EMySQLError(2013, "Lost connection to server during query");
        };
        q->Open();
        return q;
    }
    std::vector<std::string> sent;
    std::string failOn;
};

// Under NO_BACKSLASH_ESCAPES the cached statements are sent as they were made: values
// holding a backslash before a quote, "#", ";", line breaks or a zero byte arrive whole.
TEST_P(CacheTest, CachedValuesArriveWholeWithoutBackslashEscapes) {
    Exec("create table t (id int primary key, v varbinary(40))");
    Exec("insert into t values (1, 'a')");
    Exec("set session sql_mode = concat(@@sql_mode, ',NO_BACKSLASH_ESCAPES')");
    auto q = Opened("select * from t");
    q->SetCachedUpdates(true);
    const std::vector<std::string> values = {"a\\'b", "# not a comment", "x;y", "line1\nline2\r\n", "C:\\",
                                             std::string("nul\0byte", 8)};
    for (size_t i = 0; i < values.size(); ++i) {
        q->Append();
        q->FieldByName("id")->SetAsInteger(static_cast<int32_t>(i + 2));
        q->FieldByName("v")->SetAsString(values[i]);
        q->Post();
    }
    q->First();
    q->Edit();
    q->FieldByName("v")->SetAsString("it's;\n#");
    q->Post();
    q->ApplyUpdates();
    EXPECT_EQ(q->SQLCached().Count(), 0);
    EXPECT_EQ(Scalar("select hex(v) from t where id=1"), Hex("it's;\n#"));
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(Scalar("select hex(v) from t where id=" + std::to_string(i + 2)), Hex(values[i])) << i;
}

// A close applies the cache first; when that fails the dataset stays open with its cache,
// and settings that would close it refuse while edits wait.
TEST_P(CacheTest, CloseAndSettingsNeverDropCachedEdits) {
    Exec("create table t (id int primary key, name varchar(20))");
    Exec("insert into t values (1, 'pen')");
    auto q = Opened("select * from t");
    q->SetCachedUpdates(true);
    q->Append();
    q->FieldByName("id")->SetAsInteger(1);  // a duplicate key: the apply fails
    q->FieldByName("name")->SetAsString("ruler");
    q->Post();
    EXPECT_THROW(q->SetOptions(q->Options() + TMySQLDatasetOptions{doTransactions}), EMySQLError);
    EXPECT_THROW(q->SetResultType(rtIncremental), EMySQLError);
    EXPECT_THROW(q->Close(), EMySQLError);
    EXPECT_TRUE(q->Active());
    EXPECT_EQ(q->SQLCached().Count(), 1);
    // Mended, the same cache applies and the dataset closes.
    q->SQLCached().SetText("insert into t set id=2, name='ruler';");
    q->Close();
    EXPECT_FALSE(q->Active());
    EXPECT_EQ(Scalar("select group_concat(name order by id) from t"), "pen,ruler");
}

// A dataset destroyed with edits that fail to apply tells the application.
TEST_P(CacheTest, DestructionWithAFailingCacheTellsTheApplication) {
    Exec("create table t (id int primary key, name varchar(20))");
    Exec("insert into t values (1, 'pen')");
    std::vector<std::string> reported;
    TExceptionHandler previous = SetApplicationExceptionHandler([&](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& x) {
            reported.push_back(x.what());
        }
    });
    {
        auto q = Opened("select * from t");
        q->SetCachedUpdates(true);
        for (const char* name : {"pencil", "ruler"}) {
            q->Append();
            q->FieldByName("id")->SetAsInteger(std::string(name) == "ruler" ? 1 : 2);
            q->FieldByName("name")->SetAsString(name);
            q->Post();
        }
    }
    SetApplicationExceptionHandler(previous);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_NE(reported[0].find("Duplicate"), std::string::npos) << reported[0];
    // All or nothing: the pencil went back with the ruler.
    EXPECT_EQ(Scalar("select group_concat(name order by id) from t"), "pen");
}

// An insert whose commit fails leaves no local row that the server does not hold, and
// posting again sends the same insert.
TEST_P(CacheTest, AnInsertWhoseCommitFailsLeavesNoPhantomRow) {
    Exec("create table t (id int primary key, name varchar(20)) engine=InnoDB");
    auto q = Opened("select * from t");
    q->SetOptions(q->Options() + TMySQLDatasetOptions{doTransactions});
    q->Open();
    q->Append();
    q->FieldByName("id")->SetAsInteger(7);
    q->FieldByName("name")->SetAsString("seven");
    failOn = "commit;";
    EXPECT_THROW(q->Post(), EMySQLError);
    EXPECT_EQ(q->State(), dsInsert);
    failOn.clear();
    Exec("delete from t");  // the failed commit's transaction is gone with the connection
    sent.clear();
    q->Post();
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[1], "insert into t set id=7,name='seven'");
    EXPECT_EQ(q->RecordCount(), 1);
    EXPECT_EQ(Scalar("select name from t where id=7"), "seven");
}

VEL_DATASET_DRIVERS(CacheTest);

}  // namespace
}  // namespace velmysql::test
