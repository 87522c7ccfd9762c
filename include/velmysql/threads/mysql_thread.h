#pragma once
// Worker threads that run one job each (a statement, or opening a dataset) and report
// to a message window by posted messages, never waiting for the receiver:
//
//   1211  the job failed            WParam thread id   LParam the message text (char*)
//   1212  NotifyClient              WParam 0           LParam the text (char*)
//   1213  the status changed        WParam thread id   LParam the new status
//   1214  the job ended             WParam thread id   LParam the status (0)
//   1215  Progress: total           WParam thread id   LParam total
//   1216  Progress: current         WParam thread id   LParam current
//   1217  Progress: speed           WParam thread id   LParam speed, truncated
//   answer (ThreadSQLAnswer)        WParam the caller's parameter, LParam the open
//                                   TMySQLDataset*
//
// A text or a dataset travels as the message's Data and is freed with the message: after
// delivery, when no window takes it, or when the window is destroyed with the message
// still queued. LParam points into it and is valid while the handler runs; a receiver
// that keeps the answered dataset takes it with TakeAnsweredDataset.
//
// Settings are INI text: "TimeOut" of section "MySQL" (milliseconds, 30000 when absent)
// bounds the waits of ThreadExecute; the Boolean keys of section "Main" switch the
// posting of message kinds off when they do not read True: "SilentExceptions" (1211),
// "SilentNotifies" (1212), "SilentStatus" (1213), "SilentTasks" (1214), "SilentProgress"
// (1215 to 1217 and the answer). An absent key reads True.
//
// Worker life: created suspended, status 0; ThreadExecute sets status 32 and starts the
// body; the job ends with status 0 and the thread ends. The finish handler (OnFinish)
// then runs on the main thread when it pumps the main-thread queue (CheckSynchronize,
// or TThread::WaitFor on the main thread), never on the worker; a worker that frees
// itself waits for that before it goes. Without a finish handler nothing waits for the
// main thread.
//
// Threads and the server: a job opens a private connection of its server and reads the
// server's connection settings, database name and driver without a lock. The application
// must not change the server's settings, nor disconnect or destroy it, while jobs run. A
// server that is not connected is connected by the thread that starts the job; a job
// never connects the server itself (it fails with "Dataset server could not connect").

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "velmysql/drivers/mysql_base.h"
#include "velmysql/rtl/exception.h"
#include "velmysql/rtl/messages.h"
#include "velmysql/rtl/syncobjs.h"
#include "velmysql/rtl/thread.h"

namespace velmysql {

class TMySQLServer;
class TMySQLDataset;
class TMySQLDatasetBase;

constexpr uint32_t MYSQL_THREAD_EXCEPTION = 1211;
constexpr uint32_t MYSQL_THREAD_NOTIFY = 1212;
constexpr uint32_t MYSQL_THREAD_STATUS = 1213;
constexpr uint32_t MYSQL_THREAD_TASK = 1214;
constexpr uint32_t MYSQL_THREAD_TOTAL = 1215;
constexpr uint32_t MYSQL_THREAD_CURRENT = 1216;
constexpr uint32_t MYSQL_THREAD_SPEED = 1217;

// Worker status values.
constexpr uint8_t MYSQL_STATUS_FINISHED = 0;
constexpr uint8_t MYSQL_STATUS_SUSPEND = 1;  // suspend after the current pass
constexpr uint8_t MYSQL_STATUS_STOP = 17;
constexpr uint8_t MYSQL_STATUS_RUNNING = 32;

// The settings every worker started by the library gets.
extern const char* const MySQLThreadDefaultSettings;  // "[MySQL]\r\nTimeOut=30000\r\n"

// Declared for applications; the library never raises it.
class EMySQLThreadException : public Exception {
public:
    using Exception::Exception;
};

class TMySQLThread : public TThread {
public:
    TMySQLThread(std::string Settings, TWindowHandle NotifyWindow, bool FreeOnTerminate);
    // Stops the job loop after the current pass and waits for the thread to end (pumping
    // the main-thread queue on the main thread). A worker that frees itself must not be
    // destroyed by anyone else.
    ~TMySQLThread() override;

    // Status 32 (posting 1213), the started flag, the done event reset, and the thread
    // let run. Answers true. The caller must not touch a worker that frees itself after
    // this call.
    virtual bool ThreadExecute();

    // A new status is stored, copied to the shared status and posted as 1213.
    void SetStatus(uint8_t Value);
    // The shared status, readable from any thread.
    uint8_t GetStatus();
    // The done event set, then 1214 with the shared status.
    void SetNotifyTask();
    // Remembers the exception and posts 1211 with its message.
    void NotifyException(std::exception_ptr E);
    void NotifyClient(const std::string& Text);
    // Posts 1216 (current), 1217 (speed, truncated) and 1215 (total); Sender is not used.
    void Progress(TObject* Sender, int Total, int Current, float Speed);
    // The termination handler: calls OnFinish with the worker as sender.
    void DoFin(TObject* Sender);

    const std::string& Settings() const { return settings_; }
    TWindowHandle NotifyWindow() const { return window_; }
    int32_t TimeOut() const { return timeOut_; }
    bool JobStarted() const { return started_.load(); }
    // Set when the job ends, fails, or the body ends.
    TEvent& DoneEvent() { return done_; }
    // The last exception the body caught; read it after the done event.
    std::exception_ptr LastException();

    // Called on the main thread with the worker as sender after the thread ended.
    TNotifyEvent OnFinish;

protected:
    // The body: passes of GetEvent, HandleEvent and Idle until the thread is terminated
    // or the status is 0 or 17; suspends itself after a pass while the status is 1.
    void Execute() override;
    virtual bool GetEvent() { return false; }
    virtual void HandleEvent() {}
    // Sleeps 1 millisecond.
    virtual void Idle();
    void DoTerminate() override;

    // Posts when there is a window and Key of section "Main" reads True.
    void Post(uint32_t Msg, const char* Key, intptr_t WParam, intptr_t LParam, std::shared_ptr<void> Data = {});
    // Waits for a running body to end; every job class calls it first in its destructor,
    // since the body uses the job's members.
    void StopJob();
    // Connects the server on the calling thread when it is not connected; a failure is
    // left for the job to report.
    static void PrepareServer(TMySQLServer* Server);

private:
    void PostText(uint32_t Msg, const char* Key, intptr_t WParam, const std::string& Text);

    TEvent done_;
    TCriticalSection statusLock_;
    const std::string settings_;
    std::exception_ptr lastException_;
    uint8_t sharedStatus_ = MYSQL_STATUS_FINISHED;
    std::atomic<uint8_t> status_{MYSQL_STATUS_FINISHED};
    std::atomic<bool> started_{false};
    const int32_t timeOut_;
    const TWindowHandle window_;
};

// Runs a statement on a private connection of a server, with a dataset of its own.
class TMySQLThreadedSQL : public TMySQLThread {
public:
    using TMySQLThread::TMySQLThread;
    ~TMySQLThreadedSQL() override;

    // Starts the statement job. Without Wait answers true at once. With Wait it waits for
    // the job at most TimeOut milliseconds (without limit when TimeOut is negative) and
    // answers true when the job ended within that time (done, or failed and reported as
    // 1211) and false when the wait timed out. Waiting needs a worker that does not free
    // itself (EThread otherwise, before anything starts).
    bool ThreadExecute(TMySQLServer* Server, const std::string& Statement, bool Wait);
    // The worker's own start stays callable beside this one.
    using TMySQLThread::ThreadExecute;

    // With a message number (and a notify window) the statement is opened as a dataset
    // that is posted back as that message with Param; see ThreadSQLAnswer.
    void SetAnswer(uint32_t Message, intptr_t Param) {
        answerMessage_ = Message;
        answerParam_ = Param;
    }
    const std::string& Statement() const { return statement_; }
    // The statement's values were escaped for this context: the worker's connection is put
    // on it before the statement runs.
    void SetEscapeContext(TMySQLEscapeContext Context) { escapeContext_ = std::move(Context); }
    TMySQLServer* Server() const { return server_; }

protected:
    bool GetEvent() override;
    void HandleEvent() override;

private:
    std::string statement_;
    TMySQLServer* server_ = nullptr;
    std::optional<TMySQLEscapeContext> escapeContext_;
    uint32_t answerMessage_ = 0;
    intptr_t answerParam_ = 0;
};

// Opens a dataset that belongs to the caller; the caller must not use the dataset until
// the finish handler ran.
class TMySQLThreadedOpen : public TMySQLThread {
public:
    using TMySQLThread::TMySQLThread;
    ~TMySQLThreadedOpen() override;

    // Starts the open job; with Wait returns when the thread has ended (no time limit;
    // on the main thread the finish handler has run by then). Answers true. Waiting
    // needs a worker that does not free itself (EThread otherwise, before anything
    // starts).
    bool ThreadExecute(TMySQLDatasetBase* Dataset, bool Wait);
    using TMySQLThread::ThreadExecute;
    TMySQLDatasetBase* Dataset() const { return dataset_; }

protected:
    bool GetEvent() override;
    void HandleEvent() override;

private:
    TMySQLDatasetBase* dataset_ = nullptr;
};

// Runs Statement on a worker with the default settings and waits at most 30 seconds;
// the worker is then destroyed, which waits for the job to end in any case. Answers
// true when the job ended within the time-out, false when the wait timed out.
bool ThreadWaitSQLFree(TMySQLServer* Server, const std::string& Statement, TWindowHandle NotifyWindow);
// Runs Statement on a worker that frees itself, with Finish as its finish handler; does
// not wait. Answers the worker's thread id (the 1213 and 1214 messages carry it).
TThreadID ThreadSQLFree(TMySQLServer* Server, const std::string& Statement, TNotifyEvent Finish,
                        TWindowHandle NotifyWindow);
// Opens Statement as a dataset on a worker that frees itself and posts it to NotifyWindow
// as message Message with WParam Param (also after a failure, then closed). Answers true.
bool ThreadSQLAnswer(TMySQLServer* Server, const std::string& Statement, TWindowHandle NotifyWindow,
                     uint32_t Message, intptr_t Param);
// Opens Dataset on a worker without a window, with Finish as the finish handler. With
// Wait returns after the thread ended (and, on the main thread, Finish ran); the worker
// is destroyed then. Without Wait the worker frees itself.
void ThreadDatasetOpen(TMySQLDatasetBase* Dataset, TNotifyEvent Finish, bool Wait);

// The dataset of an answer message (the message number given to ThreadSQLAnswer or
// SetAnswer; no other message), now the caller's; it joins its server's client list on
// the calling thread. Null when it was taken already. Not taken, it is freed with the
// message.
std::unique_ptr<TMySQLDataset> TakeAnsweredDataset(TMessage& Message);

// Makes datasets with doThreadedUpdate use these workers. Done when the library loads;
// a program linking the static library and using no routine of this header calls it.
void InstallDatasetWorkers();

}  // namespace velmysql
