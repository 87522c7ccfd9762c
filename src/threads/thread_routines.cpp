// The routines that start the common jobs, and the dataset's use of them for
// doThreadedUpdate.

#include "velmysql/dataset/dataset_workers.h"
#include "velmysql/threads/dataset_poster.h"
#include "velmysql/threads/mysql_thread.h"

namespace velmysql {

// Uses a worker on the stack with the default 30000 ms time-out. Returns false when the time-out
// passes before the job signals done.
bool ThreadWaitSQLFree(TMySQLServer* Server, const std::string& Statement, TWindowHandle NotifyWindow) {
    TMySQLThreadedSQL worker(MySQLThreadDefaultSettings, NotifyWindow, false);
    return worker.ThreadExecute(Server, Statement, true);
    // The worker's destructor waits for the job when the wait timed out.
}

TThreadID ThreadSQLFree(TMySQLServer* Server, const std::string& Statement, TNotifyEvent Finish,
                        TWindowHandle NotifyWindow) {
    // The worker frees itself and raises Finish through OnFinish when its thread ends.
    auto* worker = new TMySQLThreadedSQL(MySQLThreadDefaultSettings, NotifyWindow, true);
    worker->OnFinish = std::move(Finish);
    // Read before the start: afterwards the worker may be gone.
    const TThreadID id = worker->ThreadID();
    worker->ThreadExecute(Server, Statement, false);
    return id;
}

bool ThreadSQLAnswer(TMySQLServer* Server, const std::string& Statement, TWindowHandle NotifyWindow,
                     uint32_t Message, intptr_t Param) {
    auto* worker = new TMySQLThreadedSQL(MySQLThreadDefaultSettings, NotifyWindow, true);
    // The result dataset is posted to NotifyWindow as Message with Param. The function always
    // returns true, because the outcome arrives by message.
    worker->SetAnswer(Message, Param);
    worker->ThreadExecute(Server, Statement, false);
    return true;
}

void ThreadDatasetOpen(TMySQLDatasetBase* Dataset, TNotifyEvent Finish, bool Wait) {
    if (Wait) {
        // With Wait, a worker on the stack blocks until its thread ends. Both branches pass window
        // 0, so the worker posts no messages.
        TMySQLThreadedOpen worker(MySQLThreadDefaultSettings, 0, false);
        worker.OnFinish = std::move(Finish);
        worker.ThreadExecute(Dataset, true);
        return;
    }
    auto* worker = new TMySQLThreadedOpen(MySQLThreadDefaultSettings, 0, true);
    worker->OnFinish = std::move(Finish);
    worker->ThreadExecute(Dataset, false);
}

void InstallDatasetWorkers() {
    TDatasetWorkers workers;
    // Installs the dataset's worker hooks: Open goes through ThreadDatasetOpen, and Send, Wait and
    // End go to the poster functions.
    workers.Open = [](TMySQLDatasetBase& Dataset, TNotifyEvent Finish, bool Wait) {
        ThreadDatasetOpen(&Dataset, std::move(Finish), Wait);
    };
    workers.Send = PostDatasetStatement;
    workers.Wait = WaitDatasetStatements;
    workers.End = EndDatasetStatements;
    SetDatasetWorkers(std::move(workers));
}

namespace {

// The comma expression runs InstallDatasetWorkers during this file's static initialization and
// leaves a bool to store.
[[maybe_unused]] const bool datasetWorkersInstalled = (InstallDatasetWorkers(), true);

}  // namespace

}  // namespace velmysql
