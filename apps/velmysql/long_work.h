#pragma once
// Long work on the server's connection: Ctrl-C stops it, and work that runs for more than
// half a second shows its progress (rows so far and their rate) on the terminal.
//
// Ctrl-C only sets a flag and wakes a watcher thread (a signal handler may do no more).
// While work runs, the watcher asks the server on a second connection to stop the running
// statement ("KILL QUERY", which leaves the connection usable); a second Ctrl-C during the
// same work ends the connection ("KILL CONNECTION"), for a statement that does not stop,
// and the shell reconnects. The reading loop also checks the flag between rows, so a fetch
// stops even where no second connection can be had. Ctrl-C while no work runs is for the
// prompt (it drops the line being typed): it reads InterruptCount around its read.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace velmysql {
class TMySQLServer;
}

namespace velmysql::shell {

class WorkWatcher {
public:
    // Installs the SIGINT handler and starts the watcher. ShowProgress: progress lines go to
    // standard error when it is a terminal.
    WorkWatcher(TMySQLServer& Server, bool ShowProgress);
    ~WorkWatcher();
    WorkWatcher(const WorkWatcher&) = delete;
    WorkWatcher& operator=(const WorkWatcher&) = delete;

    // The id the server knows the server's own connection by (its connection_id()), for
    // stopping its statements; 0 while unknown (Ctrl-C then only stops between rows).
    void SetConnectionId(unsigned long Id);
    // Work on the server's own connection starts and ends (main thread only). End clears
    // a progress line that was shown.
    void Begin();
    void End();
    // Rows read so far by the work.
    void AddRow() { rows_.fetch_add(1, std::memory_order_relaxed); }
    // The rows are read and are being printed: no progress line until the next statement.
    void StopProgress();
    // Ctrl-C arrived during the current work (or since the last Begin).
    bool Interrupted() const { return interrupted_.load(); }
    // The work had to end the connection (a second Ctrl-C).
    bool ConnectionKilled() const { return connectionKilled_.load(); }
    // How many times Ctrl-C was pressed so far; the handler counts, so a caller that
    // compares before and after a blocking read knows at once (no waiting for the watcher).
    static unsigned InterruptCount();
    // A message of the watcher for the user (a failed stop); empty when none. Reading clears it.
    std::string TakeNotice();

private:
    void Run();
    // Asks the server on a connection of its own to end connection Id's statement (or,
    // with Connection, the connection itself).
    void Stop(unsigned long Id, bool Connection);
    void DrawProgress(std::chrono::steady_clock::duration elapsed);
    void ClearProgress();

    TMySQLServer& server_;
    const bool showProgress_;
    int pipe_[2] = {-1, -1};
    std::thread thread_;
    std::atomic<bool> quit_{false};

    std::mutex lock_;  // guards the work state below and the terminal line
    bool active_ = false;
    unsigned long connectionId_ = 0;
    std::chrono::steady_clock::time_point started_;
    int interrupts_ = 0;
    bool progressShown_ = false;
    bool progressStopped_ = false;
    std::string notice_;

    std::atomic<std::uint64_t> rows_{0};
    std::atomic<bool> interrupted_{false};
    std::atomic<bool> connectionKilled_{false};
};

// Begin and End around a block; End also on an exception.
class WorkScope {
public:
    explicit WorkScope(WorkWatcher& Watcher) : watcher_(Watcher) { watcher_.Begin(); }
    ~WorkScope() { watcher_.End(); }
    WorkScope(const WorkScope&) = delete;
    WorkScope& operator=(const WorkScope&) = delete;

private:
    WorkWatcher& watcher_;
};

}  // namespace velmysql::shell
