// Datasets with doThreadedUpdate: Execute opens on a worker; ExecSQL and posting hand
// their statements to workers while the local rows follow at once.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "threads/threads_live.h"
#include "threads/threads_support.h"
#include "velmysql/drivers/mysql_error.h"
#include "velmysql/threads/dataset_poster.h"
#include "velmysql/threads/mysql_thread.h"

namespace velmysql::test {
namespace {

class ThreadedDataset : public ThreadsLive {
protected:
    std::unique_ptr<TMySQLQuery> Query(const std::string& sql, const std::string& table = "t") {
        auto q = std::make_unique<TMySQLQuery>(nullptr);
        q->SetServer(server.get());
        q->SQL().SetText(sql);
        q->SetTableName(table);
        q->SetOptions(q->Options() + TMySQLDatasetOptions{doThreadedUpdate});
        // The sender is the worker, valid only while the handler runs.
        q->OnThreadOpened = [this](TObject* sender) {
            auto* worker = dynamic_cast<TMySQLThreadedOpen*>(sender);
            opened.push_back(worker ? worker->Dataset() : nullptr);
        };
        q->OnThreadPosted = [this](TObject* sender) {
            auto* done = dynamic_cast<TMySQLPostedStatement*>(sender);
            posted.push_back(done ? done->Statement() : "not a posted statement");
            failed.push_back(done != nullptr && done->Error() != nullptr);
        };
        return q;
    }
    std::vector<TMySQLDatasetBase*> opened;  // the dataset of each open worker
    std::vector<std::string> posted;
    std::vector<bool> failed;
};

TEST_F(ThreadedDataset, ExecuteOpensOnAWorker) {
    Exec("create table t (id int primary key, name varchar(10))");
    Exec("insert into t values (1,'a'),(2,'b')");
    auto q = Query("select * from t order by id");
    q->Execute(false);
    ASSERT_TRUE(PumpUntil([&] { return opened.size() == 1; }));
    EXPECT_EQ(opened[0], q.get());
    ASSERT_TRUE(q->Active());
    EXPECT_EQ(q->RecordCount(), 2);

    // With the flag set Execute returns once the open is done and the event ran.
    q->Close();
    q->Execute(true);
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_TRUE(q->Active());
    // The empty statement of ExecSQL is the same open.
    q->Close();
    EXPECT_TRUE(q->ExecSQL(""));
    ASSERT_TRUE(PumpUntil([&] { return opened.size() == 3; }));
    EXPECT_TRUE(q->Active());
}

TEST_F(ThreadedDataset, ExecSQLHandsTheStatementToAWorker) {
    Exec("create table t (id int primary key, name varchar(10))");
    auto q = Query("select * from t");
    EXPECT_TRUE(q->ExecSQL("insert into t values (5,'e')"));
    EXPECT_EQ(q->LastStatement(), "insert into t values (5,'e')");
    // What the worker's connection reports stays there.
    EXPECT_EQ(q->AffectedRows(), "0");
    EXPECT_EQ(q->LastInsertID(), "0");
    ASSERT_TRUE(PumpUntil([&] { return posted.size() == 1; }));
    EXPECT_EQ(posted[0], "insert into t values (5,'e')");
    EXPECT_EQ(Scalar("select name from t where id=5"), "e");
}

TEST_F(ThreadedDataset, PostingSendsThroughWorkersAndTheLocalRowsFollow) {
    Exec("create table t (id int auto_increment primary key, name varchar(10))");
    Exec("insert into t values (1,'a'),(2,'b')");
    auto q = Query("select * from t order by id");
    q->Open();
    ASSERT_EQ(q->RecordCount(), 2);
    ASSERT_TRUE(opened.empty());  // Open itself stays on this thread

    q->First();
    q->Edit();
    q->FieldByName("name")->SetAsString("A");
    q->Post();
    EXPECT_EQ(q->FieldByName("name")->AsString(), "A");  // at once, before the server has it
    ASSERT_TRUE(PumpUntil([&] { return posted.size() == 1; }));
    EXPECT_EQ(posted[0], "update t set name='A' where (id=1)");
    EXPECT_EQ(Scalar("select name from t where id=1"), "A");

    // The dataset's own connection did not run the insert: its last insert id (41, of an
    // earlier insert elsewhere) must not become the new row's key, which stays without value.
    Exec("create table other (id int auto_increment primary key) auto_increment=41");
    Exec("insert into other values (null)");
    ASSERT_EQ(server->GetDriver()->LastInsertID(q->ConnectionHandle()), "41");
    q->Append();
    q->FieldByName("name")->SetAsString("c");
    q->Post();
    EXPECT_EQ(q->RecordCount(), 3);
    EXPECT_TRUE(q->FieldByName("id")->IsNull());
    ASSERT_TRUE(PumpUntil([&] { return posted.size() == 2; }));
    EXPECT_EQ(Scalar("select id from t where name='c'"), "3");

    q->First();
    q->Delete();
    EXPECT_EQ(q->RecordCount(), 2);
    ASSERT_TRUE(PumpUntil([&] { return posted.size() == 3; }));
    EXPECT_EQ(Scalar("select count(*) from t where id=1"), "0");
    EXPECT_EQ(Scalar("select count(*) from t"), "2");
}

// The statement was escaped for the dataset's connection (gbk and NO_BACKSLASH_ESCAPES
// set by statements there); the worker's fresh connection speaks utf8mb4 with backslash
// escapes until it is put on the same terms.
TEST_F(ThreadedDataset, WorkersRunTheStatementOnTheTermsItWasEscapedFor) {
    Exec("create table t (id int primary key, note varbinary(40), other varchar(10))");
    Exec("insert into t values (1,'keep','a'),(2,'keep','b')");
    Exec("set names gbk");
    Exec("set session sql_mode = concat(@@sql_mode, ',NO_BACKSLASH_ESCAPES')");
    auto q = Query("select * from t order by id");
    q->Open();
    const std::string value = "\xbf\\', other = 'pwn' #";
    q->Edit();
    q->FieldByName("note")->SetAsString(value);
    q->Post();
    ASSERT_TRUE(PumpUntil([&] { return posted.size() == 1; }));
    EXPECT_EQ(Scalar("select count(*) from t where other in ('a', 'b')"), "2");
    EXPECT_EQ(Scalar("select hex(note) from t where id = 1"), "BF5C272C206F74686572203D202770776E272023");
    EXPECT_EQ(Scalar("select note from t where id = 2"), "keep");
}

// Posts of one record reach the server in the order they were made, on one connection:
// the last value posted is the one the server keeps, and a transaction holds its update.
TEST_F(ThreadedDataset, PostsOfOneRecordArriveInOrder) {
    Exec("create table t (id int primary key, name varchar(10)) engine=InnoDB");
    Exec("insert into t values (1,'a')");
    auto q = Query("select * from t");
    q->Open();
    constexpr int kPosts = 1000;
    for (int i = 0; i < kPosts; ++i) {
        q->Edit();
        q->FieldByName("name")->SetAsString("v" + std::to_string(i));
        q->Post();
    }
    ASSERT_TRUE(PumpUntil([&] { return posted.size() == static_cast<size_t>(kPosts); }, 120000));
    for (int i = 0; i < kPosts; ++i)
        ASSERT_EQ(posted[static_cast<size_t>(i)], "update t set name='v" + std::to_string(i) + "' where (id=1)");
    EXPECT_EQ(Scalar("select name from t where id=1"), "v999");

    // With doTransactions the start, the update and the commit share the worker's
    // connection.
    q->SetOptions(q->Options() + TMySQLDatasetOptions{doTransactions});
    q->Open();
    posted.clear();
    q->Edit();
    q->FieldByName("name")->SetAsString("tx");
    q->Post();
    ASSERT_TRUE(PumpUntil([&] { return posted.size() == 3; }));
    EXPECT_EQ(posted, (std::vector<std::string>{"start transaction;", "update t set name='tx' where (id=1)",
                                                "commit;"}));
    EXPECT_EQ(Scalar("select name from t where id=1"), "tx");
}

// A statement the server refuses does not look posted: its event carries the error, and
// the dataset's next call raises it (a post, or the close that waits for the worker).
TEST_F(ThreadedDataset, ARefusedStatementRaisesAtTheNextCall) {
    Exec("create table t (id int primary key, name varchar(10))");
    Exec("insert into t values (1,'a'),(2,'b')");
    auto q = Query("select * from t order by id");
    q->Open();
    q->Next();
    q->Edit();
    q->FieldByName("id")->SetAsInteger(1);  // a duplicate key
    q->Post();
    ASSERT_TRUE(PumpUntil([&] { return posted.size() == 1; }));
    EXPECT_TRUE(failed[0]);
    q->First();
    q->Edit();
    q->FieldByName("name")->SetAsString("x");
    try {
        q->Post();
        ADD_FAILURE() << "the refused statement stayed silent";
    } catch (const EMySQLError& e) {
        EXPECT_EQ(e.ErrorCode(), 1062) << e.what();
    }
    q->Cancel();
    // Raised once: the next post goes through; the close waits for it.
    q->Edit();
    q->FieldByName("name")->SetAsString("y");
    q->Post();
    q->Close();
    EXPECT_EQ(Scalar("select group_concat(name order by id) from t"), "y,b");

    // A refusal the dataset has not raised yet is raised by the close.
    q->Open();
    q->Last();
    q->Edit();
    q->FieldByName("id")->SetAsInteger(1);
    q->Post();
    EXPECT_THROW(q->Close(), EMySQLError);
    EXPECT_TRUE(q->Active());
    q->Close();
}

}  // namespace
}  // namespace velmysql::test
