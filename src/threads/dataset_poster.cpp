/*
 * Runs SQL statements in the background, with one worker thread per owner key, and each worker
 * owns a dataset and a private connection. PostDatasetStatement finds or creates the owner's
 * Poster in a process-wide map guarded by a mutex, then queues a Job. The worker takes jobs in
 * order and runs each one. It then queues the job's finish event, if there is one, to the main
 * thread along with the statement and any failure. The first failure is kept and rethrown by the
 * next post or wait, or returned by EndDatasetStatements. EndDatasetStatements removes the Poster,
 * drains it, silences events not yet delivered and joins the thread.
 */
#include "velmysql/threads/dataset_poster.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "velmysql/dataset/mysql_dataset.h"
#include "velmysql/rtl/thread.h"

namespace velmysql {

namespace {

// One queued statement. The escape context is given to the worker's connection before the
// statement runs, and finish may be empty.
struct Job {
    std::string statement;
    TMySQLEscapeContext context;
    TNotifyEvent finish;
};

// One dataset's worker: a thread, its queue and, on the thread, a dataset of its own whose
// private connection runs every statement.
class Poster {
public:
    // The thread starts in the initializer list, so Run can begin before the constructor body.
    // thread_ is declared last, so every member Run touches already exists.
    explicit Poster(TMySQLServer& Server) : server_(Server), thread_([this] { Run(); }) {}
    // stop_ is set under the lock so the wait predicate sees it. Run only leaves when the queue is
    // empty, so jobs queued before destruction still run before the join.
    ~Poster() {
        {
            std::lock_guard<std::mutex> guard(lock_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    // Notifies after the lock is released, so the woken worker does not block on it at once.
    void Add(Job job) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            jobs_.push_back(std::move(job));
        }
        wake_.notify_all();
    }
    // Waits for the queue to empty; answers and forgets the first error.
    std::exception_ptr Drain() {
        std::unique_lock<std::mutex> guard(lock_);
        // busy_ covers a job that has been popped but is still running, which jobs_.empty() alone
        // would miss.
        idle_.wait(guard, [this] { return jobs_.empty() && !busy_; });
        return std::exchange(error_, nullptr);
    }
    // Called on the main thread, where the events run: none runs after this.
    void Silence() { *alive_ = false; }
    // Returns and clears the kept error without waiting for the queue, so a later failure can
    // still be reported next time.
    std::exception_ptr TakeError() {
        std::lock_guard<std::mutex> guard(lock_);
        return std::exchange(error_, nullptr);
    }

private:
    // The dataset is opened lazily on the first job. If Open throws, dataset stays null, the job
    // fails, and the next job tries to open again.
    void Run() {
        std::unique_ptr<TMySQLDataset> dataset;
        for (;;) {
            Job job;
            {
                std::unique_lock<std::mutex> guard(lock_);
                wake_.wait(guard, [this] { return stop_ || !jobs_.empty(); });
                // Run leaves only when stop_ is set and no jobs remain.
                if (jobs_.empty()) break;
                job = std::move(jobs_.front());
                jobs_.pop_front();
                busy_ = true;
            }
            std::exception_ptr failure;
            try {
                if (!dataset) dataset = Open();
                // Each statement runs with its own job's escape context on the worker's
                // connection.
                server_.GetDriver()->AdoptEscapeContext(dataset->ConnectionHandle(), job.context);
                dataset->ExecSQL(job.statement, false, false, std::string(), std::string());
            } catch (...) {
                failure = std::current_exception();
            }
            if (job.finish) {
                // The callback captures the shared alive_ flag so it can outlive the Poster. The
                // statement is copied because job is destroyed at the end of this loop pass.
                TThread::Queue(nullptr, [alive = alive_, finish = std::move(job.finish), statement = job.statement,
                                         failure] {
                    // Events of a dataset that is gone are never delivered.
                    if (!*alive) return;
                    TMySQLPostedStatement sender(statement, failure);
                    finish(&sender);
                });
            }
            {
                std::lock_guard<std::mutex> guard(lock_);
                // Only the first failure is kept for the caller; a later one reaches only its own
                // finish event.
                if (failure && !error_) error_ = failure;
                // busy_ is cleared after the finish event is queued, so when Drain returns, every
                // event for the drained jobs is already queued.
                busy_ = false;
            }
            idle_.notify_all();
        }
        Close(dataset);
    }
    std::unique_ptr<TMySQLDataset> Open() {
        // The dataset is attached without registering with the server. doThreadedUpdate is
        // removed, since that is the option under which datasets hand statements to these workers.
        auto dataset = std::make_unique<TMySQLDataset>(nullptr);
        dataset->SetShareConnection(false);
        dataset->SetUseCursor(false);
        dataset->AttachServerUnregistered(&server_);
        dataset->SetDatabaseName(server_.DatabaseName());
        dataset->SetOptions(dataset->Options() - TMySQLDatasetOptions{doThreadedUpdate});
        dataset->ActivateConnection();
        return dataset;
    }
    // Runs when the thread exits, where no one can receive errors, so close failures are dropped.
    // The dataset is detached from the server before it is freed.
    static void Close(std::unique_ptr<TMySQLDataset>& Dataset) {
        if (!Dataset) return;
        try {
            Dataset->Close();
            Dataset->DeactivateConnection();
        } catch (...) {
        }
        Dataset->AttachServerUnregistered(nullptr);
        Dataset.reset();
    }

    TMySQLServer& server_;
    // Read and written on the main thread only (the events' queue runs there).
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // Guards jobs_, stop_, busy_ and error_.
    std::mutex lock_;
    std::condition_variable wake_, idle_;
    std::deque<Job> jobs_;
    bool stop_ = false, busy_ = false;
    std::exception_ptr error_;
    std::thread thread_;  // last: it starts once everything above exists
};

// Function-local statics are built on first use, whatever the order of static initialization.
std::mutex& PostersLock() {
    static std::mutex lock;
    return lock;
}

// The owner pointer serves only as a key and is never dereferenced.
std::map<const void*, std::unique_ptr<Poster>>& Posters() {
    static std::map<const void*, std::unique_ptr<Poster>> posters;
    return posters;
}

// Returns null for an owner that never posted or has already ended.
Poster* Find(const void* Owner) {
    std::lock_guard<std::mutex> guard(PostersLock());
    auto found = Posters().find(Owner);
    return found != Posters().end() ? found->second.get() : nullptr;
}

}  // namespace

void PostDatasetStatement(const void* Owner, TMySQLServer& Server, const std::string& Statement,
                          const TMySQLEscapeContext& Context, TNotifyEvent Finish) {
    Poster* poster = nullptr;
    {
        std::lock_guard<std::mutex> guard(PostersLock());
        // operator[] inserts an empty slot for a new owner. The slot is then filled with a Poster
        // whose thread starts at once.
        std::unique_ptr<Poster>& slot = Posters()[Owner];
        if (!slot) slot = std::make_unique<Poster>(Server);
        poster = slot.get();
    }
    // An earlier statement the server refused is the caller's to hear first.
    if (std::exception_ptr error = poster->TakeError()) std::rethrow_exception(error);
    // Reached only if no earlier error was rethrown; otherwise this statement is never queued.
    poster->Add(Job{Statement, Context, std::move(Finish)});
}

void WaitDatasetStatements(const void* Owner) {
    Poster* poster = Find(Owner);
    if (poster == nullptr) return;
    // Blocks until every queued statement has run. An unknown owner returns at once.
    if (std::exception_ptr error = poster->Drain()) std::rethrow_exception(error);
}

std::exception_ptr EndDatasetStatements(const void* Owner) noexcept {
    std::unique_ptr<Poster> poster;
    {
        std::lock_guard<std::mutex> guard(PostersLock());
        auto found = Posters().find(Owner);
        if (found == Posters().end()) return nullptr;
        poster = std::move(found->second);
        Posters().erase(found);
    }
    // The queue is drained first, so every job runs. Silence then drops the finish events still
    // waiting in the main thread's queue, because each one checks alive.
    std::exception_ptr error = poster->Drain();
    poster->Silence();
    poster.reset();  // joins the worker, which closes its connection
    return error;
}

}  // namespace velmysql
