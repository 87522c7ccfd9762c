#pragma once
// Where the dataset hands work to worker threads. With doThreadedUpdate, Execute opens
// the dataset on a worker and ExecSQL sends each statement on a worker with a connection
// of its own. The worker threads live above the dataset engine, which only sees these two
// entry points; the worker-thread library fills them in when it is linked (see
// velmysql/threads/mysql_thread.h). Until then doThreadedUpdate raises.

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
    // Sends Statement on a private connection of Server from a worker thread that frees
    // itself, and returns at once; Finish as above. The statement's values were escaped
    // for Context: the worker's connection is put on it first.
    std::function<void(TMySQLServer& Server, const std::string& Statement, const TMySQLEscapeContext& Context,
                       TNotifyEvent Finish)>
        Send;
};

void SetDatasetWorkers(TDatasetWorkers Workers);
const TDatasetWorkers& DatasetWorkers();

}  // namespace velmysql
