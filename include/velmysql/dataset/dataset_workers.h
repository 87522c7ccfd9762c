#pragma once
// Where the dataset hands work to worker threads. With doThreadedUpdate, Execute opens
// the dataset on a worker, and ExecSQL hands each statement to the dataset's own worker,
// which runs them in order on one connection of its own. The worker threads live above the
// dataset engine, which only sees these entry points; the worker-thread library fills them
// in when it is linked (see velmysql/threads/mysql_thread.h). Until then doThreadedUpdate
// raises.

#include <exception>
#include <functional>
#include <string>

#include "velmysql/drivers/mysql_base.h"
#include "velmysql/rtl/persistent.h"

namespace velmysql {

class TMySQLDatasetBase;
class TMySQLServer;

struct TDatasetWorkers {
    // Opens Dataset on a worker thread. Finish, when set, is called on the main thread
    // (when it pumps the main-thread queue) with the worker as sender after the open
    // ended. With Wait the call returns only after that.
    std::function<void(TMySQLDatasetBase& Dataset, TNotifyEvent Finish, bool Wait)> Open;
    // Queues Statement for Owner's worker, which runs Owner's statements in the order
    // they came on one private connection of Server, and returns at once. Finish, when
    // set, runs on the main thread after the statement. The statement's values were
    // escaped for Context: the worker's connection is put on it first. Raises first the
    // error of an earlier statement of Owner that the server refused.
    std::function<void(const void* Owner, TMySQLServer& Server, const std::string& Statement,
                       const TMySQLEscapeContext& Context, TNotifyEvent Finish)>
        Send;
    // Waits until Owner's statements have run; raises the first that failed (once).
    std::function<void(const void* Owner)> Wait;
    // Waits, ends Owner's worker and frees its connection; answers the first failure.
    std::function<std::exception_ptr(const void* Owner)> End;
};

void SetDatasetWorkers(TDatasetWorkers Workers);
const TDatasetWorkers& DatasetWorkers();

}  // namespace velmysql
