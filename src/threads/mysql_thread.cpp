// TMySQLThread: the worker's status, its messages and the job loop.
//
// The status has two copies: the worker's own (atomic, since a destructor on another
// thread sets it to 0 to stop the loop) and the shared one that GetStatus answers under
// the status lock. Messages are only ever posted, so a worker never waits for the thread
// that owns the window.

#include "velmysql/threads/mysql_thread.h"

#include "velmysql/server/mysql_server.h"
#include "velmysql/textutil/inistrings.h"

namespace velmysql {

const char* const MySQLThreadDefaultSettings = "[MySQL]\r\nTimeOut=30000\r\n";

namespace {

std::string ExceptionText(std::exception_ptr E) {
    try {
        std::rethrow_exception(E);
    } catch (const Exception& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown exception in a worker thread";
    }
}

bool IsSilentAbort(std::exception_ptr E) {
    try {
        std::rethrow_exception(E);
    } catch (const EAbort&) {
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

TMySQLThread::TMySQLThread(std::string Settings, TWindowHandle NotifyWindow, bool FreeOnTerminate)
    : settings_(std::move(Settings)),
      timeOut_(ReadIniInteger(settings_, "MySQL", "TimeOut", 30000)),
      window_(NotifyWindow) {
    SetFreeOnTerminate(FreeOnTerminate);
    OnTerminate = [this](TObject* Sender) { DoFin(Sender); };
}

TMySQLThread::~TMySQLThread() { StopJob(); }

void TMySQLThread::StopJob() {
    status_.store(MYSQL_STATUS_FINISHED);
    // A worker that frees itself ends here on its own thread, after its body.
    if (CurrentThreadID() == ThreadID() || !started_.load() || FreeOnTerminate()) return;
    if (Suspended()) Start();
    // On the main thread WaitFor runs what other threads queued for it; a method of
    // theirs that raises must not cut the wait short.
    for (;;) {
        try {
            WaitFor();
            return;
        } catch (...) {
        }
    }
}

bool TMySQLThread::ThreadExecute() {
    SetStatus(MYSQL_STATUS_RUNNING);
    started_.store(true);
    done_.ResetEvent();
    // From here on a worker that frees itself may be gone at any moment.
    if (Suspended()) Start();
    return true;
}

void TMySQLThread::SetStatus(uint8_t Value) {
    if (status_.exchange(Value) == Value) return;
    {
        std::lock_guard<TCriticalSection> guard(statusLock_);
        sharedStatus_ = Value;
    }
    Post(MYSQL_THREAD_STATUS, "SilentStatus", ThreadID(), Value);
}

uint8_t TMySQLThread::GetStatus() {
    std::lock_guard<TCriticalSection> guard(statusLock_);
    return sharedStatus_;
}

void TMySQLThread::SetNotifyTask() {
    done_.SetEvent();
    Post(MYSQL_THREAD_TASK, "SilentTasks", ThreadID(), GetStatus());
}

void TMySQLThread::NotifyException(std::exception_ptr E) {
    {
        std::lock_guard<TCriticalSection> guard(statusLock_);
        lastException_ = E;
    }
    PostText(MYSQL_THREAD_EXCEPTION, "SilentExceptions", ThreadID(), ExceptionText(E));
}

std::exception_ptr TMySQLThread::LastException() {
    std::lock_guard<TCriticalSection> guard(statusLock_);
    return lastException_;
}

void TMySQLThread::NotifyClient(const std::string& Text) { PostText(MYSQL_THREAD_NOTIFY, "SilentNotifies", 0, Text); }

void TMySQLThread::Progress(TObject*, int Total, int Current, float Speed) {
    Post(MYSQL_THREAD_CURRENT, "SilentProgress", ThreadID(), Current);
    Post(MYSQL_THREAD_SPEED, "SilentProgress", ThreadID(), static_cast<intptr_t>(Speed));
    Post(MYSQL_THREAD_TOTAL, "SilentProgress", ThreadID(), Total);
}

void TMySQLThread::DoFin(TObject*) {
    if (OnFinish) OnFinish(this);
}

void TMySQLThread::Idle() { Sleep(1); }

void TMySQLThread::DoTerminate() {
    // Only a finish handler needs the main thread; without one the worker ends at once.
    if (OnFinish) TThread::DoTerminate();
}

void TMySQLThread::Post(uint32_t Msg, const char* Key, intptr_t WParam, intptr_t LParam,
                        std::shared_ptr<void> Data) {
    if (window_ == 0 || !ReadIniBoolean(settings_, "Main", Key, true)) return;
    PostMessage(window_, Msg, WParam, LParam, std::move(Data));
}

void TMySQLThread::PostText(uint32_t Msg, const char* Key, intptr_t WParam, const std::string& Text) {
    // The copy travels with the message and is freed with it, whoever ends up with it.
    auto copy = std::make_shared<std::string>(Text);
    const intptr_t text = reinterpret_cast<intptr_t>(copy->c_str());
    Post(Msg, Key, WParam, text, std::move(copy));
}

void TMySQLThread::Execute() {
    auto running = [this] {
        const uint8_t s = status_.load();
        return !Terminated() && s != MYSQL_STATUS_FINISHED && s != MYSQL_STATUS_STOP;
    };
    while (running()) {
        try {
            GetEvent();
            HandleEvent();
            Idle();
        } catch (...) {
            // The job is over; no status message for this change, only the error.
            status_.store(MYSQL_STATUS_FINISHED);
            {
                std::lock_guard<TCriticalSection> guard(statusLock_);
                sharedStatus_ = MYSQL_STATUS_FINISHED;
            }
            const std::exception_ptr error = std::current_exception();
            if (!IsSilentAbort(error)) NotifyException(error);
            done_.SetEvent();
        }
        if (started_.load() && !Terminated() && status_.load() == MYSQL_STATUS_SUSPEND) Suspend();
    }
    done_.SetEvent();
}

void TMySQLThread::PrepareServer(TMySQLServer* Server) {
    if (Server == nullptr || Server->Connected()) return;
    try {
        Server->Connect();
    } catch (...) {
        // The job reports that the server is not connected.
    }
}

}  // namespace velmysql
