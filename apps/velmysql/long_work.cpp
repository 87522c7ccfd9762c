/*
 * Watches long-running statements from a background thread. A SIGINT handler counts each interrupt
 * and writes a byte into a non-blocking pipe. The thread wakes on that byte, or every 200 ms: it
 * then either asks the server, over a connection of its own, to kill the running query (from the
 * second interrupt of the same work on, the connection), or draws a progress line on standard
 * error. Begin and End bracket each piece of work, and SetConnectionId names what to stop;
 * interrupts outside that bracket are left to the prompt. The shared fields are guarded by lock_,
 * and notices from failed stops wait for TakeNotice.
 */
#include "long_work.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>

#include "velmysql/server/mysql_server.h"

namespace velmysql::shell {

namespace {

// The write end of the watcher's pipe, for the signal handler.
std::atomic<int> wakeFd{-1};
// Counts every SIGINT since the watcher started, Begin or no Begin; InterruptCount reads it.
std::atomic<unsigned> interruptCount{0};
static_assert(std::atomic<unsigned>::is_always_lock_free, "the signal handler counts without a lock");

// Uses only atomics and write, which a signal handler may call. Byte 1 marks an interrupt, while
// the destructor's wake-up writes 0.
void OnInterrupt(int) {
    interruptCount.fetch_add(1);
    const int fd = wakeFd.load();
    if (fd >= 0) {
        const char byte = 1;
        [[maybe_unused]] ssize_t n = write(fd, &byte, 1);
    }
}

}  // namespace

WorkWatcher::WorkWatcher(TMySQLServer& Server, bool ShowProgress)
    : server_(Server), showProgress_(ShowProgress && isatty(STDERR_FILENO)) {
    // When the pipe cannot be made, both ends are -1. The handler then writes nothing, and poll
    // ignores the negative descriptor, so the thread only wakes every 200 ms.
    if (pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) pipe_[0] = pipe_[1] = -1;
    wakeFd = pipe_[1];
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a read at the prompt returns, so the prompt can drop its line.
    sigaction(SIGINT, &action, nullptr);
    thread_ = std::thread([this] { Run(); });
}

WorkWatcher::~WorkWatcher() {
    // The handler is removed before the pipe closes, so it never writes to a closed descriptor.
    signal(SIGINT, SIG_DFL);
    wakeFd = -1;
    quit_ = true;
    if (pipe_[1] >= 0) {
        const char byte = 0;
        [[maybe_unused]] ssize_t n = write(pipe_[1], &byte, 1);
    }
    if (thread_.joinable()) thread_.join();
    for (int fd : pipe_)
        if (fd >= 0) close(fd);
}

void WorkWatcher::Begin() {
    std::lock_guard<std::mutex> guard(lock_);
    active_ = true;
    started_ = std::chrono::steady_clock::now();
    progressStopped_ = false;
    interrupts_ = 0;
    rows_ = 0;
    interrupted_ = false;
    connectionKilled_ = false;
}

unsigned WorkWatcher::InterruptCount() { return interruptCount.load(); }

void WorkWatcher::SetConnectionId(unsigned long Id) {
    std::lock_guard<std::mutex> guard(lock_);
    connectionId_ = Id;
}

void WorkWatcher::End() {
    std::lock_guard<std::mutex> guard(lock_);
    active_ = false;
    ClearProgress();
}

void WorkWatcher::StopProgress() {
    std::lock_guard<std::mutex> guard(lock_);
    progressStopped_ = true;
    ClearProgress();
}

std::string WorkWatcher::TakeNotice() {
    std::lock_guard<std::mutex> guard(lock_);
    return std::exchange(notice_, std::string());
}

void WorkWatcher::Run() {
    using namespace std::chrono;
    while (!quit_) {
        pollfd fd{pipe_[0], POLLIN, 0};
        const int ready = poll(&fd, 1, 200);
        if (quit_) break;
        bool interrupt = false;
        if (ready > 0) {
            char bytes[64];
            ssize_t n;
            // Drains every byte; the non-blocking read ends the loop once the pipe is empty. Only
            // a byte 1 counts as an interrupt.
            while ((n = read(pipe_[0], bytes, sizeof bytes)) > 0)
                for (ssize_t i = 0; i < n; ++i) interrupt = interrupt || bytes[i] == 1;
        }
        std::unique_lock<std::mutex> guard(lock_);
        if (interrupt) {
            if (!active_) continue;  // the prompt's: it counts them itself
            interrupted_ = true;
            // The first interrupt kills the query and later ones kill the connection. The lock is
            // released before Stop, which takes it again and talks to the server; an id of 0 sends
            // nothing.
            const int count = ++interrupts_;
            const unsigned long id = connectionId_;
            guard.unlock();
            if (id != 0) Stop(id, count > 1);
            continue;
        }
        if (active_ && showProgress_ && !progressStopped_) {
            const auto elapsed = steady_clock::now() - started_;
            // Progress appears only after 500 ms, which also keeps the seconds in the rate above
            // zero.
            if (elapsed >= milliseconds(500)) DrawProgress(elapsed);
        }
    }
}

void WorkWatcher::Stop(unsigned long id, bool connection) {
    // A connection of our own for the request: the server's is busy with the work.
    std::string notice;
    MySQLConnectionHandle* handle = nullptr;
    try {
        handle = server_.AllocConnection();
        MySQLResultHandle* result = server_.GetDriver()->OpenQuery(
            handle, (connection ? "kill connection " : "kill query ") + std::to_string(id));
        server_.GetDriver()->CloseQuery(result);
        if (connection) connectionKilled_ = true;
    } catch (const std::exception& e) {
        notice = std::string("could not stop the statement: ") + e.what();
    }
    try {
        // A failure to free the helper connection is ignored; only the kill's failure becomes a
        // notice.
        if (handle != nullptr) server_.FreeConnection(handle);
    } catch (const std::exception&) {
    }
    std::lock_guard<std::mutex> guard(lock_);
    if (!notice.empty()) notice_ = notice;
}

void WorkWatcher::DrawProgress(std::chrono::steady_clock::duration elapsed) {
    // Example: 12000 rows after 2.0 s show "12000 rows, 6000 rows/s, 2.0 s".
    const double seconds = std::chrono::duration<double>(elapsed).count();
    const std::uint64_t rows = rows_.load(std::memory_order_relaxed);
    char line[200];
    const int n = std::snprintf(line, sizeof line, "\r\x1b[K-- %llu rows, %.0f rows/s, %.1f s (Ctrl-C stops)",
                                static_cast<unsigned long long>(rows), rows / seconds, seconds);
    if (n > 0) {
        // snprintf returns the length it wanted, so a cut line is written only up to the buffer's
        // last character.
        [[maybe_unused]] ssize_t w = write(STDERR_FILENO, line, static_cast<size_t>(std::min<int>(n, sizeof line - 1)));
        progressShown_ = true;
    }
}

void WorkWatcher::ClearProgress() {
    // Called with lock_ held. The clearing sequence is written only when a progress line is on
    // screen.
    if (!progressShown_) return;
    [[maybe_unused]] ssize_t w = write(STDERR_FILENO, "\r\x1b[K", 4);
    progressShown_ = false;
}

}  // namespace velmysql::shell
