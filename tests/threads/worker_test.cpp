// The worker itself, with jobs scripted here (no server): which messages a job posts and
// in what order, the Silent keys, failures with and without a window, suspension, and a
// worker destroyed while its job runs.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "threads/threads_support.h"
#include "velmysql/threads/mysql_thread.h"
#include "velmysql/threads/mysql_threaded.h"

namespace velmysql::test {
namespace {

// A job whose pass runs Body; the pass ends the job like the library's jobs do unless
// Body changed the status.
class ScriptedJob : public TMySQLThread {
public:
    // Passes false as the base's third argument; TMySQLThreadedSQL and TMySQLThreadedOpen built
    // with true throw EThread on a waiting ThreadExecute (see
    // WaitingNeedsAWorkerThatDoesNotFreeItself), and several tests here wait on or destroy the job
    // themselves.
    ScriptedJob(std::string Settings, TWindowHandle Window, std::function<void(ScriptedJob&)> Body)
        : TMySQLThread(std::move(Settings), Window, false), body_(std::move(Body)) {}
    // Stops the job in the derived destructor, while body_ and passes still exist, so a pass still
    // running cannot use them after they are destroyed; DestroyedWhileItsJobRunsItWaitsForTheJob
    // relies on this wait.
    ~ScriptedJob() override { StopJob(); }
    // Atomic because the worker thread increments it in each pass while the test thread reads it,
    // for example in PumpUntil predicates.
    std::atomic<int> passes{0};

protected:
    // Counts the pass before running Body, so a Body that reads passes sees 1 on the first pass;
    // an exception from Body leaves this method and HandleEvent then posts no task.
    bool GetEvent() override {
        passes++;
        body_(*this);
        return true;
    }
    void HandleEvent() override {
        // A Body that set another status, such as MYSQL_STATUS_SUSPEND, keeps the job alive; only
        // a pass that left the status running finishes, asks for the task message and terminates.
        if (GetStatus() != MYSQL_STATUS_RUNNING) return;
        SetStatus(MYSQL_STATUS_FINISHED);
        SetNotifyTask();
        Terminate();
    }

private:
    std::function<void(ScriptedJob&)> body_;
};

// One notify, then one progress report of total 10, current 3 and speed 2.9; AJobPostsInOrder
// traces these to 1212, then 1216 with 3, 1217 with 2 and 1215 with 10.
void NotifyAndProgress(ScriptedJob& job) {
    job.NotifyClient("note");
    job.Progress(&job, 10, 3, 2.9f);
}

// Posts its notify first, so the failure sequence still shows 1212 before the error 1211 that
// carries the exception's text.
void Fail(ScriptedJob& job) {
    job.NotifyClient("note");
    throw Exception("job failed");
}

// Runs a job to its end and answers the messages it posted.
std::vector<Received> RunJob(const std::string& Settings, std::function<void(ScriptedJob&)> Body) {
    // The window outlives the job; the job is destroyed in the inner scope first, so every message
    // it posted is already queued when ProcessMessages delivers them.
    RecordingWindow window;
    {
        ScriptedJob job(Settings, window.Handle(), std::move(Body));
        EXPECT_TRUE(job.ThreadExecute());
        EXPECT_EQ(job.DoneEvent().WaitFor(10000), wrSignaled);
    }
    ProcessMessages();
    return window.got;
}

// Keeps only the message numbers, in arrival order, for comparisons of sequences.
std::vector<uint32_t> Numbers(const std::vector<Received>& got) {
    std::vector<uint32_t> n;
    for (const auto& r : got) n.push_back(r.msg);
    return n;
}

TEST(Worker, AJobPostsInOrderWithItsThreadIdAndTheTexts) {
    RecordingWindow window;
    TThreadID id;
    {
        ScriptedJob job(MySQLThreadDefaultSettings, window.Handle(), NotifyAndProgress);
        id = job.ThreadID();
        // MySQLThreadDefaultSettings yields a timeout of 30000, the same value as a job given
        // empty settings in TheComponentsSettingsCarryItsTimeOut.
        EXPECT_EQ(job.TimeOut(), 30000);
        job.ThreadExecute();
        ASSERT_EQ(job.DoneEvent().WaitFor(10000), wrSignaled);
    }
    ProcessMessages();
    // Status, notify, the three progress messages, status again, then the task; no error message
    // since the pass ended normally.
    ASSERT_EQ(Numbers(window.got), (std::vector<uint32_t>{1213, 1212, 1216, 1217, 1215, 1213, 1214}));
    const std::vector<Received>& g = window.got;
    EXPECT_EQ(g[0].lparam, 32);
    EXPECT_EQ(g[1].wparam, 0);
    EXPECT_EQ(g[1].text, "note");
    EXPECT_EQ(g[1].pointedTo, "note");
    EXPECT_EQ(g[2].lparam, 3);
    // Progress passes the speed as an integer, so 2.9 arrives as 2; the component later hands it
    // on as 2.000000.
    EXPECT_EQ(g[3].lparam, 2);  // 2.9 truncated
    EXPECT_EQ(g[4].lparam, 10);
    EXPECT_EQ(g[5].lparam, 0);
    EXPECT_EQ(g[6].lparam, 0);
    // The id was read before the job was destroyed, since the messages are only processed after
    // that.
    for (size_t i : {0u, 2u, 3u, 4u, 5u, 6u}) EXPECT_EQ(g[i].wparam, static_cast<intptr_t>(id)) << i;
}

TEST(Worker, EachSilentKeySuppressesOnlyItsMessages) {
    const std::vector<uint32_t> done = {1213, 1212, 1216, 1217, 1215, 1213, 1214};
    const std::vector<uint32_t> failed = {1213, 1212, 1211};
    struct Case {
        const char* main;  // lines of section Main
        std::vector<uint32_t> gone;
    };
    // In these cases an absent key keeps its messages and any value that does not read as true (0,
    // False, no, 1) suppresses them, while TRUE and true keep them, as the seventh case shows with
    // nothing gone.
    const std::vector<Case> cases = {
        {"", {}},
        {"SilentStatus=0", {1213}},
        {"SilentExceptions=False", {1211}},
        {"SilentNotifies=no", {1212}},
        {"SilentTasks=0", {1214}},
        {"SilentProgress=0", {1215, 1216, 1217}},
        {"SilentStatus=TRUE\r\nSilentTasks=true", {}},  // only the word True, in any case, reads true
        {"SilentStatus=1", {1213}},
    };
    for (const Case& c : cases) {
        // Each case's lines follow a [Main] header after the MySQL section, with CRLF endings as
        // in the component's own settings text.
        const std::string settings = std::string("[MySQL]\r\nTimeOut=30000\r\n[Main]\r\n") + c.main + "\r\n";
        // Takes the full expected sequence by value and drops every number the case lists, e.g.
        // SilentProgress=0 turns the done list into 1213, 1212, 1213, 1214.
        auto without = [&](std::vector<uint32_t> all) {
            std::erase_if(all, [&](uint32_t n) { return std::find(c.gone.begin(), c.gone.end(), n) != c.gone.end(); });
            return all;
        };
        // Each case runs both bodies, so every key is checked against a finishing job and a
        // failing one.
        EXPECT_EQ(Numbers(RunJob(settings, NotifyAndProgress)), without(done)) << c.main;
        EXPECT_EQ(Numbers(RunJob(settings, Fail)), without(failed)) << c.main;
    }
}

TEST(Worker, AFailingPassEndsTheJobWithItsTextAndNoTask) {
    std::vector<Received> got = RunJob(MySQLThreadDefaultSettings, Fail);
    ASSERT_EQ(Numbers(got), (std::vector<uint32_t>{1213, 1212, 1211}));
    EXPECT_EQ(got[2].text, "job failed");
    EXPECT_EQ(got[2].pointedTo, "job failed");

    // The silent abort ends the job without a message.
    EXPECT_EQ(Numbers(RunJob(MySQLThreadDefaultSettings, [](ScriptedJob&) { Abort(); })), (std::vector<uint32_t>{1213}));

    // Without a window nothing is posted; the worker keeps the exception and the status
    // reads finished.
    ScriptedJob job(MySQLThreadDefaultSettings, 0, Fail);
    job.ThreadExecute();
    ASSERT_EQ(job.DoneEvent().WaitFor(10000), wrSignaled);
    // Without a window the exception is kept on the worker instead of being posted as 1211, and
    // the job still reads as finished.
    ASSERT_TRUE(job.LastException());
    try {
        std::rethrow_exception(job.LastException());
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "job failed");
    }
    EXPECT_EQ(job.GetStatus(), MYSQL_STATUS_FINISHED);
    // Zero means no message was queued for any window, not even status messages.
    EXPECT_EQ(ProcessMessages(), 0);
}

TEST(Worker, TheComponentTurnsMessagesIntoEvents) {
    // Owner is null; the component's own Handle receives the messages and its ThreadSettings
    // configure the jobs.
    TMySQLThreaded threaded(nullptr);
    std::vector<std::string> log;
    std::vector<bool> continues;
    threaded.OnNotify = [&](TObject* s, int id, const std::string& v, bool& c) {
        EXPECT_EQ(s, &threaded);
        continues.push_back(c);
        // The flag persists between calls, so the first notify sees false and the second, from the
        // failing job, sees the true set here.
        c = true;  // one flag for every handler, never read back by the component
        log.push_back("notify " + std::to_string(id) + " " + v);
    };
    threaded.OnProgress = [&](TObject*, int, int total, int current, float speed, bool&) {
        log.push_back("progress " + std::to_string(total) + " " + std::to_string(current) + " " +
                      std::to_string(static_cast<double>(speed)));
    };
    threaded.OnError = [&](TObject*, int id, int status, const std::string& v, bool&) {
        log.push_back("error " + std::to_string(id) + " " + std::to_string(status) + " " + v);
    };
    threaded.OnStatus = [&](TObject*, int, int status, const std::string& v, bool&) {
        log.push_back("status " + std::to_string(status) + v);
    };
    threaded.OnTask = [&](TObject*, int, int status, const std::string&, bool&) {
        log.push_back("task " + std::to_string(status));
    };
    // Runs a finishing job and then a failing one against the same component before any message is
    // processed, so the log holds both in order.
    for (auto body : {std::function<void(ScriptedJob&)>(NotifyAndProgress), std::function<void(ScriptedJob&)>(Fail)}) {
        ScriptedJob job(threaded.ThreadSettings(), threaded.Handle(), body);
        job.ThreadExecute();
        ASSERT_EQ(job.DoneEvent().WaitFor(10000), wrSignaled);
    }
    ProcessMessages();
    // Only two notify calls happen, one per job.
    EXPECT_EQ(continues, (std::vector<bool>{false, true}));
    // The failing job logs status 32 and its notify, then error with status 2 and the text, and no
    // closing status or task entries.
    EXPECT_EQ(log, (std::vector<std::string>{"status 32", "notify 0 note", "progress 10 3 2.000000", "status 0",
                                             "task 0", "status 32", "notify 0 note", "error 0 2 job failed"}));
}

TEST(Worker, TheComponentsSettingsCarryItsTimeOut) {
    TMySQLThreaded threaded(nullptr);
    EXPECT_EQ(threaded.TimeOut(), 30000);
    // Intervals defaults to 100 independently of the timeout.
    EXPECT_EQ(threaded.Intervals(), 100);
    threaded.SetTimeOut(1234);
    EXPECT_EQ(threaded.ThreadSettings(), "[MySQL]\r\nTimeOut=1234\r\n");
    ScriptedJob job(threaded.ThreadSettings(), threaded.Handle(), NotifyAndProgress);
    EXPECT_EQ(job.TimeOut(), 1234);
    EXPECT_EQ(ScriptedJob("", 0, NotifyAndProgress).TimeOut(), 30000);
}

TEST(Worker, DestroyedWhileItsJobRunsItWaitsForTheJob) {
    std::atomic<bool> entered{false}, ended{false};
    // Plain int because the finish handler runs on this thread while the destructor waits, as the
    // comment below states.
    int finished = 0;
    uintptr_t finishedSender = 0;
    auto job = std::make_unique<ScriptedJob>(MySQLThreadDefaultSettings, 0, [&](ScriptedJob& self) {
        entered = true;
        Sleep(150);
        self.NotifyClient("still here");  // uses the worker's members after the wait
        ended = true;
    });
    // Taken as TObject* so it compares with the sender pointer the finish handler receives, not
    // with the ScriptedJob address.
    const auto address = reinterpret_cast<uintptr_t>(static_cast<TObject*>(job.get()));
    job->OnFinish = [&](TObject* sender) {
        finished++;
        finishedSender = reinterpret_cast<uintptr_t>(sender);
    };
    job->ThreadExecute();
    while (!entered) Sleep(1);
    job.reset();
    // True only if the reset returned after Body's last line, which proves the destructor waited
    // for the pass.
    EXPECT_TRUE(ended);
    // The destructor ran the finish handler on this (the main) thread while it waited.
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(finishedSender, address);
}

TEST(Worker, StatusOneSuspendsAfterThePassAndThreadExecuteResumes) {
    RecordingWindow window;
    ScriptedJob job(MySQLThreadDefaultSettings, window.Handle(), [](ScriptedJob& self) {
        if (self.passes == 1) self.SetStatus(MYSQL_STATUS_SUSPEND);
    });
    job.ThreadExecute();
    // Waits until the first pass has run and the thread sits suspended with status
    // MYSQL_STATUS_SUSPEND.
    ASSERT_TRUE(PumpUntil([&] { return job.passes == 1 && job.Suspended(); }, 10000));
    EXPECT_EQ(job.GetStatus(), MYSQL_STATUS_SUSPEND);
    // The second call resumes the suspended thread; pass 2 leaves the status alone, so HandleEvent
    // finishes the job.
    job.ThreadExecute();
    ASSERT_EQ(job.DoneEvent().WaitFor(10000), wrSignaled);
    job.WaitFor();
    EXPECT_EQ(job.passes, 2);
    ProcessMessages();
    std::vector<intptr_t> statuses;
    // Status messages contribute their lparam and any other message its number negated, so 32, 1,
    // 32, 0, -1214 reads as: running, suspended, running again, finished, then the task message.
    for (const auto& r : window.got) statuses.push_back(r.msg == 1213 ? r.lparam : -static_cast<intptr_t>(r.msg));
    EXPECT_EQ(statuses, (std::vector<intptr_t>{32, 1, 32, 0, -1214}));
}

TEST(Worker, ASuspendedOrNeverStartedWorkerIsDestroyedWithoutItsHandler) {
    int finished = 0;
    {
        ScriptedJob never(MySQLThreadDefaultSettings, 0, NotifyAndProgress);
        never.OnFinish = [&](TObject*) { finished++; };
    }
    // A worker that never ran its thread does not call its finish handler on destruction.
    EXPECT_EQ(finished, 0);
    auto job = std::make_unique<ScriptedJob>(MySQLThreadDefaultSettings, 0,
                                             [](ScriptedJob& self) { self.SetStatus(MYSQL_STATUS_SUSPEND); });
    job->ThreadExecute();
    ASSERT_TRUE(PumpUntil([&] { return job->passes == 1 && job->Suspended(); }, 10000));
    job.reset();  // resumed with status 0: the loop ends without another pass
}

TEST(Worker, WaitingNeedsAWorkerThatDoesNotFreeItself) {
    // Built with true as its third argument; the waiting form of ThreadExecute then throws EThread
    // before a job starts.
    auto sql = std::make_unique<TMySQLThreadedSQL>(MySQLThreadDefaultSettings, 0, true);
    EXPECT_THROW(sql->ThreadExecute(nullptr, "select 1", true), EThread);
    EXPECT_FALSE(sql->JobStarted());
    auto open = std::make_unique<TMySQLThreadedOpen>(MySQLThreadDefaultSettings, 0, true);
    EXPECT_THROW(open->ThreadExecute(nullptr, true), EThread);
    EXPECT_FALSE(open->JobStarted());
    // Never started, so still ours to free.
}

TEST(Worker, TextsQueuedForADestroyedComponentAreNeverDelivered) {
    int delivered = 0;
    auto threaded = std::make_unique<TMySQLThreaded>(nullptr);
    threaded->OnNotify = [&](TObject*, int, const std::string&, bool&) { delivered++; };
    threaded->OnError = [&](TObject*, int, int, const std::string&, bool&) { delivered++; };
    {
        // The failing job posts status, notify and error into the component's window, none of them
        // processed yet.
        ScriptedJob job(threaded->ThreadSettings(), threaded->Handle(), Fail);
        job.ThreadExecute();
        ASSERT_EQ(job.DoneEvent().WaitFor(10000), wrSignaled);
    }
    threaded.reset();  // 1213, 1212 and 1211 still queued: freed with the window
    // Destroying the component freed the texts and dropped the queued messages, so neither handler
    // ran.
    EXPECT_EQ(ProcessMessages(), 0);
    EXPECT_EQ(delivered, 0);
}

TEST(Worker, AStatementJobWithoutServerReportsIt) {
    RecordingWindow window;
    // Built with false, so this call may run to completion; with no server selected the job fails
    // at once.
    TMySQLThreadedSQL job(MySQLThreadDefaultSettings, window.Handle(), false);
    // ThreadExecute still returns true: the failure arrives as messages, a status and then the
    // error text.
    EXPECT_TRUE(job.ThreadExecute(nullptr, "select 1", true));
    ProcessMessages();
    ASSERT_EQ(window.Numbers(), (std::vector<uint32_t>{1213, 1211}));
    EXPECT_EQ(window.got[1].text, "No dataset server selected for open");
}

}  // namespace
}  // namespace velmysql::test
