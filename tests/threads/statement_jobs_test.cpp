// Statement and open jobs against the live test server: the routines, the component's
// events, a hundred jobs at once, and the answer dataset.

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "threads/threads_live.h"
#include "threads/threads_support.h"
#include "velmysql/threads/mysql_thread.h"
#include "velmysql/threads/mysql_threaded.h"

namespace velmysql::test {
namespace {

using StatementJobs = ThreadsLive;

// ThreadSQLFree runs the statement on a worker with no window (the last argument, where
// LibraryJobs passes a window handle). The insert stores the connection id of whatever connection
// ran it, so it can be compared with the server's own id taken just before.
TEST_F(StatementJobs, ThreadSQLFreeRunsOnAPrivateConnectionAndFinishesOnce) {
    Exec("create table t (conn bigint)");
    const std::string own = Scalar("select connection_id()");
    int finished = 0;
    TThreadID senderId = 0;
    std::string senderStatement;
    const TThreadID id = ThreadSQLFree(
        server.get(), "insert into t select connection_id()",
        [&](TObject* sender) {
            finished++;
            auto* worker = dynamic_cast<TMySQLThreadedSQL*>(sender);
            // An ASSERT inside the handler returns only from the lambda, so a wrong sender leaves
            // senderId at 0 and the later id check fails too.
            ASSERT_NE(worker, nullptr);
            senderId = worker->ThreadID();
            senderStatement = worker->Statement();
        },
        0);
    // The handler runs on this thread, and only when it pumps.
    ASSERT_TRUE(PumpUntil([&] { return finished > 0; }));
    // Pumping 50 ms longer gives a second, unwanted call of the handler time to arrive before the
    // count is checked.
    PumpFor(50);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(senderId, id);
    EXPECT_EQ(senderStatement, "insert into t select connection_id()");
    EXPECT_EQ(Scalar("select count(*) from t"), "1");
    // A different connection id proves the insert did not run on the server's own connection.
    EXPECT_NE(Scalar("select conn from t"), own);
}

// ExecSQL answers the job id; the log must hold, in this order, two status events (32, then 0) and
// one task event with status 0, all carrying that id.
TEST_F(StatementJobs, ExecSQLReportsStatusTwiceThenTheTask) {
    Exec("create table t (n int)");
    TMySQLThreaded threaded(nullptr);
    std::vector<std::string> log;
    // Unlike the ThreadSQLFree handler, these events carry the component itself as sender, not the
    // worker.
    threaded.OnStatus = [&](TObject* s, int id, int status, const std::string&, bool&) {
        EXPECT_EQ(s, &threaded);
        log.push_back("status " + std::to_string(id) + " " + std::to_string(status));
    };
    threaded.OnTask = [&](TObject*, int id, int status, const std::string&, bool&) {
        log.push_back("task " + std::to_string(id) + " " + std::to_string(status));
    };
    // Errors are logged as well, so an unexpected error shows up as an extra entry and the
    // equality below fails.
    threaded.OnError = [&](TObject*, int, int, const std::string& v, bool&) { log.push_back("error " + v); };
    const std::string id = std::to_string(threaded.ExecSQL(server.get(), "insert into t values (1)"));
    ASSERT_TRUE(PumpUntil([&] { return log.size() >= 3; }));
    // Extra pumping after the three entries lets any late event lengthen the log before it is
    // compared.
    PumpFor(50);
    EXPECT_EQ(log, (std::vector<std::string>{"status " + id + " 32", "status " + id + " 0", "task " + id + " 0"}));
    EXPECT_EQ(Scalar("select count(*) from t"), "1");
}

// The expected log is a single status 32 followed by the error, with id 0 and status 2 as the
// handler receives them; there is no second status and no task.
TEST_F(StatementJobs, AFailingStatementRaisesOnErrorAndNoTask) {
    TMySQLThreaded threaded(nullptr);
    std::vector<std::string> log;
    threaded.OnStatus = [&](TObject*, int, int status, const std::string&, bool&) {
        log.push_back("status " + std::to_string(status));
    };
    threaded.OnTask = [&](TObject*, int, int, const std::string&, bool&) { log.push_back("task"); };
    std::string text;
    threaded.OnError = [&](TObject*, int id, int status, const std::string& v, bool&) {
        log.push_back("error " + std::to_string(id) + " " + std::to_string(status));
        text = v;
    };
    threaded.ExecSQL(server.get(), "insert into no_such_table values (1)");
    // The wait is on the error text because the error handler is what sets it.
    ASSERT_TRUE(PumpUntil([&] { return !text.empty(); }));
    // 100 ms more gives a task event that wrongly follows the error time to appear in the log.
    PumpFor(100);
    EXPECT_EQ(log, (std::vector<std::string>{"status 32", "error 0 2"}));
    // The text names the missing table and carries the server's error number 1146.
    EXPECT_NE(text.find("no_such_table"), std::string::npos) << text;
    EXPECT_NE(text.find("1146"), std::string::npos) << text;
}

TEST_F(StatementJobs, AHundredJobsAtOnceEachReportInOrderAndLeaveNoConnection) {
    Exec("create table t (n int, s int)");
    // Before any job runs, the server's own connection is the only one to this database.
    ASSERT_EQ(ConnectionsToDatabase(), 1);
    TMySQLThreaded threaded(nullptr);
    std::map<int, std::vector<std::string>> perWorker;
    int tasks = 0;
    std::vector<std::string> errors;
    threaded.OnStatus = [&](TObject*, int id, int status, const std::string&, bool&) {
        perWorker[id].push_back("status " + std::to_string(status));
    };
    threaded.OnTask = [&](TObject*, int id, int status, const std::string&, bool&) {
        perWorker[id].push_back("task " + std::to_string(status));
        tasks++;
    };
    threaded.OnError = [&](TObject*, int, int, const std::string& v, bool&) { errors.push_back(v); };
    std::set<int> ids;
    for (int i = 0; i < 100; ++i)
        // The sleep keeps the jobs' connections open together.
        ids.insert(static_cast<int>(
            threaded.ExecSQL(server.get(), "insert into t values (" + std::to_string(i) + ", sleep(0.3))")));
    // A set of 100 proves every job got a distinct id.
    ASSERT_EQ(ids.size(), 100u);
    // Every job ends with either a task or an error, so the sum reaching 100 means all have
    // finished; the limit is 120 s.
    ASSERT_TRUE(PumpUntil([&] { return tasks + static_cast<int>(errors.size()) >= 100; }, 120000));
    // gtest evaluates the streamed message only on failure, so errors.front() is read only when
    // the vector is not empty.
    EXPECT_TRUE(errors.empty()) << errors.front();
    // One key per job: each of the 100 reported under its own id and no events came with other
    // ids.
    ASSERT_EQ(perWorker.size(), 100u);
    for (const auto& [id, log] : perWorker) {
        EXPECT_TRUE(ids.count(id)) << id;
        EXPECT_EQ(log, (std::vector<std::string>{"status 32", "status 0", "task 0"})) << id;
    }
    // All hundred values of n arrived.
    EXPECT_EQ(Scalar("select count(distinct n) from t"), "100");
    // Each job closed its connection before reporting the end; the server notices soon.
    EXPECT_TRUE(PumpUntil([&] { return ConnectionsToDatabase() == 1; }, 10000)) << ConnectionsToDatabase();
}

// ThreadSQLAnswer posts message 2000 to the window with WParam the 7 given and LParam the opened
// dataset; TakeAnsweredDataset takes ownership of it, and the window sees 1213, 2000, 1213, 1214
// in that order.
TEST_F(StatementJobs, ThreadSQLAnswerPostsAnOpenDatasetWithTheRows) {
    Exec("create table t (id int primary key, name varchar(10))");
    Exec("insert into t values (1,'a'),(2,'b'),(3,'c')");
    std::unique_ptr<TMySQLDataset> answered;
    intptr_t param = 0;
    std::vector<uint32_t> numbers;
    TMessageWindow window([&](TMessage& m) {
        numbers.push_back(m.Msg);
        // Messages other than the answer are only recorded.
        if (m.Msg != 2000) return;
        param = m.WParam;
        answered = TakeAnsweredDataset(m);
        EXPECT_EQ(answered.get(), reinterpret_cast<TMySQLDataset*>(m.LParam));
    });
    EXPECT_TRUE(ThreadSQLAnswer(server.get(), "select id, name from t order by id", window.Handle(), 2000, 7));
    ASSERT_TRUE(PumpUntil([&] { return answered != nullptr; }));
    // The result is not checked: the equality below fails if fewer than four messages came within
    // 5 s.
    PumpUntil([&] { return numbers.size() >= 4; }, 5000);
    EXPECT_EQ(numbers, (std::vector<uint32_t>{1213, 2000, 1213, 1214}));
    EXPECT_EQ(param, 7);
    ASSERT_TRUE(answered->Active());
    EXPECT_EQ(answered->RecordCount(), 3);
    std::string names;
    for (answered->First(); !answered->Eof(); answered->Next()) names += answered->FieldByName("name")->AsString();
    EXPECT_EQ(names, "abc");
    // Now an ordinary dataset of the server: it runs again and closes with it.
    Exec("insert into t values (4,'d')");
    answered->Close();
    answered->Open();
    EXPECT_EQ(answered->RecordCount(), 4);
    // Disconnecting the server closes the handed-over dataset, as for any dataset of that server.
    server->Disconnect();
    EXPECT_FALSE(answered->Active());
}

// A select that fails still posts the answer message 2001 with a dataset, which is inactive, and
// 1211 follows it.
TEST_F(StatementJobs, AFailedAnswerStillHandsOverTheDatasetClosed) {
    std::unique_ptr<TMySQLDataset> answered;
    std::vector<uint32_t> numbers;
    TMessageWindow window([&](TMessage& m) {
        numbers.push_back(m.Msg);
        if (m.Msg == 2001) answered = TakeAnsweredDataset(m);
    });
    ThreadSQLAnswer(server.get(), "select * from no_such_table", window.Handle(), 2001, 0);
    ASSERT_TRUE(PumpUntil([&] { return numbers.size() >= 3; }));
    EXPECT_EQ(numbers, (std::vector<uint32_t>{1213, 2001, 1211}));
    ASSERT_NE(answered, nullptr);
    EXPECT_FALSE(answered->Active());
}

// The job waits for its end and is destroyed, but its answer 2003 stays queued because nothing
// pumps; the count of 2 is the server's own connection plus the private one held by the queued
// dataset.
TEST_F(StatementJobs, AnAnswerNobodyTakesGoesWithTheWindowAndItsConnectionCloses) {
    auto window = std::make_unique<RecordingWindow>();
    {
        TMySQLThreadedSQL job(MySQLThreadDefaultSettings, window->Handle(), false);
        job.SetAnswer(2003, 0);
        EXPECT_TRUE(job.ThreadExecute(server.get(), "select 1", true));
    }
    // The queued answer's dataset still holds the private connection it was opened on.
    EXPECT_EQ(ConnectionsToDatabase(), 2);
    // Destroying the window discards its queued answer along with the dataset, which closes that
    // connection; the pump waits up to 10 s for the server to notice.
    window.reset();
    EXPECT_TRUE(PumpUntil([&] { return ConnectionsToDatabase() == 1; }, 10000));
}

TEST_F(StatementJobs, WithoutSilentProgressTheAnswerIsNotPosted) {
    RecordingWindow window;
    {
        // With SilentProgress=0 in the settings the window still gets 1213, 1213, 1214 but never
        // the answer 2002.
        TMySQLThreadedSQL job("[Main]\r\nSilentProgress=0\r\n", window.Handle(), false);
        job.SetAnswer(2002, 1);
        EXPECT_TRUE(job.ThreadExecute(server.get(), "select 1", true));
    }
    // Delivers what the finished worker queued before the window's record is read.
    ProcessMessages();
    EXPECT_EQ(window.Numbers(), (std::vector<uint32_t>{1213, 1213, 1214}));
    EXPECT_TRUE(PumpUntil([&] { return ConnectionsToDatabase() == 1; }, 10000));
}

// ThreadWaitSQLFree answers true when the job ended within the wait, even when the statement
// failed; the failing insert adds 1213 then 1211 after the three messages of the first job.
TEST_F(StatementJobs, ThreadWaitSQLFreeAnswersWhetherTheJobEndedInTime) {
    Exec("create table t (n int)");
    RecordingWindow window;
    EXPECT_TRUE(ThreadWaitSQLFree(server.get(), "insert into t values (1)", window.Handle()));
    EXPECT_EQ(Scalar("select count(*) from t"), "1");
    // A failure ends the job in time too, and is reported.
    EXPECT_TRUE(ThreadWaitSQLFree(server.get(), "insert into no_such_table values (1)", window.Handle()));
    ProcessMessages();
    EXPECT_EQ(window.Numbers(), (std::vector<uint32_t>{1213, 1213, 1214, 1213, 1211}));

    // A wait shorter than the statement times out; destroying the worker still waits.
    auto job = std::make_unique<TMySQLThreadedSQL>("[MySQL]\r\nTimeOut=50\r\n", 0, false);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(job->ThreadExecute(server.get(), "insert into t select sleep(1)", true));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
    TEvent& done = job->DoneEvent();
    EXPECT_FALSE(done.IsSet());
    // Destroying the job blocks until the worker ends, so the second row is already there on the
    // very next line.
    job.reset();
    EXPECT_EQ(Scalar("select count(*) from t"), "2");
}

// With the wait flag, ThreadDatasetOpen returns only after the open and its handler ran, once,
// with the worker as sender and the query as its dataset.
TEST_F(StatementJobs, ThreadDatasetOpenWithWait) {
    Exec("create table t (id int primary key, name varchar(10))");
    Exec("insert into t values (1,'a'),(2,'b')");
    TMySQLQuery q(nullptr);
    q.SetServer(server.get());
    q.SQL().SetText("select * from t order by id");
    int finished = 0;
    ThreadDatasetOpen(
        &q,
        [&](TObject* sender) {
            finished++;
            auto* worker = dynamic_cast<TMySQLThreadedOpen*>(sender);
            ASSERT_NE(worker, nullptr);
            EXPECT_EQ(worker->Dataset(), &q);
        },
        true);
    EXPECT_EQ(finished, 1);
    ASSERT_TRUE(q.Active());
    // The dataset ends up on a connection of its own and keeps the cursor value checked next.
    EXPECT_FALSE(q.ShareConnection());
    EXPECT_EQ(q.Cursor(), crAppStart);
    EXPECT_EQ(q.RecordCount(), 2);
    q.Last();
    EXPECT_EQ(q.FieldByName("name")->AsString(), "b");
}

TEST_F(StatementJobs, ThreadDatasetOpenWithoutWaitIsUsableAfterTheFinishHandler) {
    Exec("create table t (id int primary key, name varchar(10))");
    Exec("insert into t values (1,'a'),(2,'b'),(3,'c')");
    TMySQLQuery q(nullptr);
    q.SetServer(server.get());
    q.SQL().SetText("select * from t order by id");
    // The table name lets Post below build its update for t.
    q.SetTableName("t");
    int finished = 0;
    ThreadDatasetOpen(&q, [&](TObject*) { finished++; }, false);
    ASSERT_TRUE(PumpUntil([&] { return finished == 1; }));
    ASSERT_TRUE(q.Active());
    EXPECT_EQ(q.RecordCount(), 3);
    // Edited on this thread over the connection the worker opened.
    q.First();
    q.Edit();
    q.FieldByName("name")->SetAsString("z");
    q.Post();
    // The edit reaches the server at once through the connection the worker opened.
    EXPECT_EQ(Scalar("select name from t where id=1"), "z");
    q.Close();
    // Closing the dataset releases its private connection, leaving only the server's own.
    EXPECT_TRUE(PumpUntil([&] { return ConnectionsToDatabase() == 1; }, 10000));
}

// A failed open raises nothing from the call: the handler still runs once, and only the inactive
// dataset shows the failure.
TEST_F(StatementJobs, AnOpenThatFailsIsReportedOnlyThroughTheDataset) {
    TMySQLQuery q(nullptr);
    q.SetServer(server.get());
    q.SQL().SetText("select * from no_such_table");
    int finished = 0;
    ThreadDatasetOpen(&q, [&](TObject*) { finished++; }, true);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(q.Active());
}

TEST_F(StatementJobs, AJobNeverConnectsTheServerItself) {
    RecordingWindow window;
    const std::uint16_t port = server->Port();
    // Only the server's port changes, so the worker's connection, not the caller, meets the
    // failure.
    server->SetPort(1);  // nothing listens: connecting on the caller's thread fails
    {
        TMySQLThreadedSQL job(MySQLThreadDefaultSettings, window.Handle(), false);
        // The job still ends within the wait, so the call answers true; the failure is reported to
        // the window as 1211, whose text names it.
        EXPECT_TRUE(job.ThreadExecute(server.get(), "select 1", true));
    }
    ProcessMessages();
    ASSERT_EQ(window.Numbers(), (std::vector<uint32_t>{1213, 1211}));
    EXPECT_NE(window.got[1].text.find("Dataset server could not connect"), std::string::npos) << window.got[1].text;
    // Restoring the port and reconnecting leaves the server usable for the fixture's TearDown,
    // which drops the database.
    server->SetPort(port);
    server->Connect();
}

// The call connects the disconnected server on this thread before handing the statement over.
TEST_F(StatementJobs, ANotConnectedServerIsConnectedByTheCaller) {
    server->Disconnect();
    EXPECT_TRUE(ThreadWaitSQLFree(server.get(), "create table t (n int)", 0));
    EXPECT_TRUE(server->Connected());
    EXPECT_EQ(Scalar("select count(*) from t"), "0");
}

TEST_F(StatementJobs, AJobGivingItsConnectionBackNeverDisconnectsTheServer) {
    // With soCloseOnChildren a connection given back on the main thread while no dataset
    // is open disconnects the server; one given back by a worker must not.
    server->SetOptions(server->Options() + TMySQLServerOptions{soCloseOnChildren});
    EXPECT_TRUE(ThreadWaitSQLFree(server.get(), "do 1", 0));
    EXPECT_TRUE(server->Connected());
    TMySQLQuery q(nullptr);
    q.SetServer(server.get());
    // An unshared dataset takes a connection of its own, so its close gives one back on the main
    // thread and disconnects the server, showing the option did take effect.
    q.SetShareConnection(false);
    q.SQL().SetText("select 1");
    q.Open();
    q.Close();
    EXPECT_FALSE(server->Connected());
}

// Runs the same fixture through the client-library driver instead of the direct one.
class LibraryJobs : public ThreadsLive {
protected:
    void SetUp() override {
        // Set before the base SetUp, which passes kind to ConnectedServer.
        kind = dtLibrary;
        ThreadsLive::SetUp();
    }
};

TEST_F(LibraryJobs, ThreadSQLFreeThroughTheClientLibrary) {
    Exec("create table t (conn bigint)");
    const std::string own = Scalar("select connection_id()");
    RecordingWindow window;
    int finished = 0;
    ThreadSQLFree(server.get(), "insert into t select connection_id()", [&](TObject*) { finished++; }, window.Handle());
    // The handler and the window's messages arrive separately, so the wait covers both.
    ASSERT_TRUE(PumpUntil([&] { return finished == 1 && window.got.size() >= 3; }));
    EXPECT_EQ(window.Numbers(), (std::vector<uint32_t>{1213, 1213, 1214}));
    EXPECT_EQ(Scalar("select count(*) from t"), "1");
    EXPECT_NE(Scalar("select conn from t"), own);
}

}  // namespace
}  // namespace velmysql::test
