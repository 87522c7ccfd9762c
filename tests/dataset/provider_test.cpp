// A data provider's view of the dataset: its statements run with "?" marks turned into
// numbered placeholders (only marks that stand as tokens), and the dataset answers the
// provider's questions about tables, keys, indexes and transactions.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "live_server.h"
#include "velmysql/dataset/mysql_dataset.h"
#include "velmysql/db/database_error.h"
#include "velmysql/db/fields.h"
#include "velmysql/db/index_defs.h"
#include "velmysql/db/params.h"

namespace velmysql::test {
namespace {

class ProviderTest : public LiveDataset {
protected:
    void SetUp() override {
        LiveDataset::SetUp();
        if (!server) return;
        Exec("create table t (id int primary key, a varchar(20), b int, c int, unique key bc (b, c))");
        Exec("insert into t values (1,'one',5,1),(2,'two',6,1),(3,'three',5,2)");
    }
    std::unique_ptr<TMySQLQuery> Query(const std::string& sql) {
        auto q = std::make_unique<TMySQLQuery>(nullptr);
        q->SetServer(server.get());
        q->SQL().SetText(sql);
        q->SetOptions(q->Options() + TMySQLDatasetOptions{doRetrieveIndexDefs});
        return q;
    }
    std::string Scalar(const std::string& sql) {
        auto q = Query(sql);
        q->Open();
        return q->Fields()[0]->IsNull() ? "NULL" : q->Fields()[0]->AsString();
    }
    static void Add(TParams& params, const std::string& name, const Variant& value) {
        TParam* p = params.AddParam();
        p->SetName(name);
        p->SetValue(value);
    }
};

TEST_P(ProviderTest, StatementMarksBecomeQuotedAndEscapedValues) {
    auto q = Query("select * from t");
    TParams params;
    Add(params, "x", Variant(std::string("it's")));
    Add(params, "y", Variant(5));
    std::unique_ptr<TDataSet> result;
    EXPECT_EQ(q->PSExecuteStatement("update t set a=? where b=?", &params, &result), 2);
    EXPECT_EQ(q->LastStatement(), "update t set a='it\\'s' where b=5");
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(Scalar("select count(*) from t where a='it''s'"), "2");
    // The provider's parameters are renamed after their marks and copied into the macros,
    // an untyped one as an input value.
    EXPECT_EQ(params.Items(0)->Name(), "1");
    EXPECT_EQ(params.Items(1)->Name(), "2");
    ASSERT_NE(q->Macros().FindParam("1"), nullptr);
    EXPECT_EQ(q->Macros().FindParam("1")->ParamType(), ptInput);
    EXPECT_EQ(q->Macros().FindParam("2")->Value().ToString(), "5");
}

// As written, every "?" was numbered, so the text of a literal, a name or a comment changed.
TEST_P(ProviderTest, MarksInsideLiteralsNamesAndCommentsStayAsTheyAre) {
    Exec("create table u (`q?` varchar(10), a varchar(10), b int)");
    Exec("insert into u values ('x','y',5)");
    auto q = Query("select * from u");
    TParams params;
    Add(params, "v", Variant(std::string("z")));
    Add(params, "k", Variant(5));
    EXPECT_EQ(q->PSExecuteStatement("update u set `q?`=?, a='why?' where b=? /* ok? */", &params), 1);
    EXPECT_EQ(q->LastStatement(), "update u set `q?`='z', a='why?' where b=5 /* ok? */");
    EXPECT_EQ(Scalar("select concat(`q?`, a) from u"), "zwhy?");
}

TEST_P(ProviderTest, StatementWithoutMarksStillTakesTheParametersAsMacros) {
    auto q = Query("select * from t");
    TParams params;
    Add(params, "x", Variant(1));
    Add(params, "y", Variant(std::string("s")));
    EXPECT_EQ(q->PSExecuteStatement("delete from t where id=[1]", &params), 1);
    EXPECT_EQ(q->LastStatement(), "delete from t where id=1");
    EXPECT_EQ(params.Items(0)->Name(), "x");  // no mark, no renaming
    EXPECT_EQ(q->Macros().FindParam("2")->Value().ToString(), "s");
    EXPECT_EQ(Scalar("select count(*) from t"), "2");
}

TEST_P(ProviderTest, StatementRunsAtOnceWhileUpdatesAreCached) {
    auto q = Query("select * from t");
    q->SetCachedUpdates(true);
    TParams params;
    Add(params, "id", Variant(3));
    EXPECT_EQ(q->PSExecuteStatement("delete from t where id=?", &params), 1);
    EXPECT_EQ(q->SQLCached().Count(), 0);
    EXPECT_EQ(Scalar("select count(*) from t where id=3"), "0");
}

TEST_P(ProviderTest, AnswersAboutTablesKeysAndIndexes) {
    auto q = Query("select id, a, b, c from t");
    EXPECT_EQ(q->PSGetQuoteChar(), "`");
    EXPECT_TRUE(q->PSIsSQLBased());
    EXPECT_TRUE(q->PSIsSQLSupported());
    EXPECT_FALSE(q->PSUpdateRecord(ukModify, nullptr));
    EXPECT_EQ(q->PSGetParams(), &q->Macros());
    EXPECT_EQ(q->PSGetTableName(), "PleaseSpecifyATableNameProperty");

    q->Open();
    EXPECT_EQ(q->PSGetTableName(), "t");  // the table the result came from
    q->SetTableName("other");
    EXPECT_EQ(q->PSGetTableName(), "other");
    q->SetTableName("t");
    q->Open();

    // The primary key (also unique) is the first unique index whose fields all exist.
    EXPECT_EQ(q->PSGetKeyFields(), "id");
    const std::unique_ptr<TIndexDefs> indexes = q->PSGetIndexDefs(TIndexOptions{});
    ASSERT_EQ(indexes->Count(), q->IndexDefs().Count());
    EXPECT_NE(indexes->Find("bc"), nullptr);
    const std::unique_ptr<TIndexDef> order = q->PSGetDefaultOrder();
    ASSERT_NE(order, nullptr);
    EXPECT_EQ(order->Fields(), "id");
    EXPECT_TRUE(order->Options().Contains(ixPrimary));

    // A unique index with a field the dataset lacks does not qualify.
    auto narrow = Query("select a, b, c from t");
    narrow->SetTableName("t");
    narrow->Open();
    EXPECT_EQ(narrow->PSGetKeyFields(), "b;c");
    auto none = Query("select a, b from t");
    none->SetTableName("t");
    none->Open();
    EXPECT_EQ(none->PSGetKeyFields(), "");
    // A field flagged as key by the application is the framework's answer, taken first.
    none->FieldByName("a")->SetProviderFlags(TProviderFlags{pfInKey});
    EXPECT_EQ(none->PSGetKeyFields(), "a");
}

TEST_P(ProviderTest, CommandTextParamsResetAndTransactions) {
    auto q = Query("select * from t order by id");
    q->Open();
    q->Last();
    q->PSReset();
    EXPECT_TRUE(q->Bof());
    EXPECT_EQ(q->FieldByName("id")->AsInteger(), 1);

    q->PSSetCommandText("");
    EXPECT_TRUE(q->Active());  // an empty text changes nothing
    q->PSSetCommandText("select * from t where b=[lim]");
    EXPECT_FALSE(q->Active());
    EXPECT_EQ(q->SQL().Text(), "select * from t where b=[lim]\r\n");
    TParams params;
    Add(params, "lim", Variant(6));
    q->PSSetParams(&params);
    EXPECT_EQ(q->MacroByName("lim")->Value().ToString(), "6");
    q->PSExecute();
    ASSERT_TRUE(q->Active());
    EXPECT_EQ(q->RecordCount(), 1);
    q->PSSetParams(nullptr);
    EXPECT_FALSE(q->Active());

    auto w = Query("select * from t");
    w->SetOptions(w->Options() + TMySQLDatasetOptions{doTransactions});
    w->PSStartTransaction();
    EXPECT_TRUE(w->PSInTransaction());
    TParams none;
    EXPECT_EQ(w->PSExecuteStatement("delete from t", &none), 3);
    w->PSEndTransaction(false);
    EXPECT_FALSE(w->PSInTransaction());
    EXPECT_EQ(Scalar("select count(*) from t"), "3");
}

TEST_P(ProviderTest, UpdateErrorWithoutAnExceptionSaysTheMappingFailed) {
    auto q = Query("select * from t");
    EXPECT_EQ(q->PSGetUpdateException(nullptr, nullptr)->Message(), "SQL Error: Error mapping failed");
    const EDatabaseError given("duplicate");
    EXPECT_EQ(q->PSGetUpdateException(&given, nullptr)->Message(), "duplicate");
}

// Nothing here depends on the driver: the library's own wire client is enough.
INSTANTIATE_TEST_SUITE_P(Direct, ProviderTest, ::testing::Values(dtDirect), PrintKind);

}  // namespace
}  // namespace velmysql::test
