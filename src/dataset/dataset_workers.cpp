// The dataset's entry points into the worker threads, and the server attachment of a
// dataset that a worker thread creates for itself.

#include "velmysql/dataset/dataset_workers.h"

#include "velmysql/dataset/mysql_dataset.h"

namespace velmysql {

namespace {

// Filled in during the library's static initialisation and only read afterwards.
TDatasetWorkers& Workers() {
    static TDatasetWorkers workers;
    return workers;
}

}  // namespace

void SetDatasetWorkers(TDatasetWorkers Value) { Workers() = std::move(Value); }

const TDatasetWorkers& DatasetWorkers() { return Workers(); }

void TMySQLDatasetBase::AttachServerUnregistered(TMySQLServer* Value) {
    if (Value == server_) return;
    if (IsCursorOpen()) Close();
    if (server_ != nullptr) {
        DeactivateConnection();
        if (serverRegistered_) {
            server_->UnRegisterClient(this);
            RemoveFreeNotification(server_);
        }
    }
    server_ = Value;
    serverRegistered_ = false;
}

void TMySQLDatasetBase::RegisterWithServer() {
    if (server_ == nullptr || serverRegistered_) return;
    FreeNotification(server_);
    server_->RegisterClient(this, [this](TObject* Sender, bool Connecting) { ConnectEvent(Sender, Connecting); });
    serverRegistered_ = true;
}

}  // namespace velmysql
