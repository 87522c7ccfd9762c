// The two jobs: a statement on a dataset and connection of the worker's own, and opening
// a dataset that belongs to the caller.

#include "velmysql/dataset/mysql_dataset.h"
#include "velmysql/drivers/mysql_error.h"
#include "velmysql/textutil/inistrings.h"
#include "velmysql/threads/mysql_thread.h"

namespace velmysql {

namespace {

// The payload of an answer message: the dataset until the receiver takes it.
struct AnsweredDataset {
    // Held in the message's shared payload, so a message that is never taken frees the dataset
    // along with itself.
    std::unique_ptr<TMySQLDataset> dataset;
};

void FailUnlessConnected(TMySQLServer* Server) {
    // A null server passes. A server given but not connected is reported through MySQLError.
    if (Server != nullptr && !Server->Connected())
        MySQLError(Server->GetDriver(), nullptr, -1, "Dataset server could not connect");
}

// Gives the private connection back and lets go of the server before the dataset goes.
void Discard(std::unique_ptr<TMySQLDataset>& Dataset) {
    // Close errors are dropped so the detach and the free still happen.
    if (!Dataset) return;
    try {
        Dataset->Close();
    } catch (...) {
    }
    Dataset->AttachServerUnregistered(nullptr);
    Dataset.reset();
}

}  // namespace

// ---------------------------------------------------------------- statement job

TMySQLThreadedSQL::~TMySQLThreadedSQL() { StopJob(); }

bool TMySQLThreadedSQL::ThreadExecute(TMySQLServer* Server, const std::string& Statement, bool Wait) {
    // Waiting needs a worker that the caller owns. Without Wait, the base ThreadExecute result is
    // returned.
    if (Wait && FreeOnTerminate()) throw EThread("Cannot wait for a thread that frees itself");
    server_ = Server;
    statement_ = Statement;
    PrepareServer(Server);
    if (!Wait) return TMySQLThread::ThreadExecute();
    TMySQLThread::ThreadExecute();
    const int32_t limit = TimeOut();
    // A negative TimeOut waits forever. With 30000 the wait gives up after 30000 ms and returns
    // false while the job may still be running.
    return DoneEvent().WaitFor(limit < 0 ? INFINITE : static_cast<uint32_t>(limit)) == wrSignaled;
}

bool TMySQLThreadedSQL::GetEvent() {
    // Each run builds a fresh dataset. In answer mode it opens a result set and posts it;
    // otherwise it executes the statement and frees the dataset.
    auto dataset = std::make_unique<TMySQLDataset>(nullptr);
    // Answer mode needs both an answer message and a window to send it to.
    const bool answer = answerMessage_ != 0 && NotifyWindow() != 0;
    // Whatever happened, the dataset goes to the receiver of the answer or is freed.
    auto deliver = [&] {
        // The Main SilentProgress setting also governs answers: when it is off, the dataset is
        // discarded instead of posted.
        if (answer && ReadIniBoolean(Settings(), "Main", "SilentProgress", true)) {
            auto payload = std::make_shared<AnsweredDataset>();
            // The pointer for LParam is taken before the move, so it names the same dataset the
            // payload carries.
            const intptr_t pointer = reinterpret_cast<intptr_t>(dataset.get());
            payload->dataset = std::move(dataset);
            PostMessage(NotifyWindow(), answerMessage_, answerParam_, pointer, std::move(payload));
        } else {
            Discard(dataset);
        }
    };
    try {
        dataset->SetShareConnection(false);
        dataset->SetUseCursor(false);
        dataset->SetCursor(crAppStart);
        dataset->AttachServerUnregistered(server_);
        if (server_ != nullptr) dataset->SetDatabaseName(server_->DatabaseName());
        dataset->SetOptions(dataset->Options() - TMySQLDatasetOptions{doThreadedUpdate});
        FailUnlessConnected(server_);
        if (answer) {
            dataset->SQL().SetText(statement_);
            dataset->Open();
        } else {
            // The connection is activated first so there is a handle to give the escape context
            // to.
            if (escapeContext_ && server_ != nullptr) {
                dataset->ActivateConnection();
                server_->GetDriver()->AdoptEscapeContext(dataset->ConnectionHandle(), *escapeContext_);
            }
            dataset->ExecSQL(statement_, false, false, std::string(), std::string());
        }
    } catch (...) {
        // The dataset is delivered on failure too, then the error is rethrown to Execute, which
        // reports it.
        deliver();
        throw;
    }
    deliver();
    return true;
}

void TMySQLThreadedSQL::HandleEvent() {
    // Runs right after GetEvent in the same loop pass. It marks the job finished, signals done,
    // posts the task message and ends the loop, so each worker runs its job once.
    SetStatus(MYSQL_STATUS_FINISHED);
    SetNotifyTask();
    Terminate();
}

std::unique_ptr<TMySQLDataset> TakeAnsweredDataset(TMessage& Message) {
    // Moves the dataset out, so a second call on the same message returns null. It then registers
    // the dataset with its server, which the worker left undone.
    auto* payload = static_cast<AnsweredDataset*>(Message.Data.get());
    if (payload == nullptr || !payload->dataset) return nullptr;
    std::unique_ptr<TMySQLDataset> dataset = std::move(payload->dataset);
    dataset->RegisterWithServer();
    return dataset;
}

// ---------------------------------------------------------------- open job

TMySQLThreadedOpen::~TMySQLThreadedOpen() { StopJob(); }

// The open job works on the caller's dataset. With Wait it joins the thread through WaitFor,
// without a time-out.
bool TMySQLThreadedOpen::ThreadExecute(TMySQLDatasetBase* Dataset, bool Wait) {
    if (Wait && FreeOnTerminate()) throw EThread("Cannot wait for a thread that frees itself");
    dataset_ = Dataset;
    if (Dataset != nullptr) PrepareServer(Dataset->Server());
    if (!Wait) return TMySQLThread::ThreadExecute();
    TMySQLThread::ThreadExecute();
    WaitFor();
    return true;
}

bool TMySQLThreadedOpen::GetEvent() {
    // With no dataset nothing is opened, but HandleEvent still finishes the job and notifies.
    if (dataset_ == nullptr) return false;
    // These settings stay on the caller's dataset after the open.
    dataset_->SetShareConnection(false);
    dataset_->SetUseCursor(false);
    dataset_->SetCursor(crAppStart);
    FailUnlessConnected(dataset_->Server());
    dataset_->Open();
    return true;
}

void TMySQLThreadedOpen::HandleEvent() {
    SetStatus(MYSQL_STATUS_FINISHED);
    SetNotifyTask();
    Terminate();
}

}  // namespace velmysql
