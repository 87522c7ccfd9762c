/*
 * Delivers posted messages to windows on the thread that created them. A global registry maps each
 * window handle to its object and to its creating thread's queue. PostMessage may be called from
 * any thread and appends to that queue. ProcessMessages, called on the owning thread, drains the
 * queue and calls each handler, skipping windows destroyed in the meantime. Destroying a window
 * unregisters it and drops whatever is still queued for it.
 */
#include "velmysql/rtl/messages.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <unordered_map>

#include "velmysql/rtl/syncobjs.h"

namespace velmysql {

namespace {

struct Posted {
    TWindowHandle window;
    TMessage message;
};

struct ThreadQueue {
    std::mutex lock;
    std::condition_variable arrived;
    std::deque<Posted> items;
};

struct WindowEntry {
    TMessageWindow* window;
    std::shared_ptr<ThreadQueue> queue;
};

struct Registry {
    std::mutex lock;
    std::unordered_map<TWindowHandle, WindowEntry> windows;
    // Handles start at 1 and only grow, so 0 never names a window and a handle is never reused.
    TWindowHandle next = 1;
};

Registry& Windows() {
    static Registry* registry = new Registry;  // never freed: posts may come during exit
    return *registry;
}

// The calling thread's queue; created with its first window.
thread_local std::shared_ptr<ThreadQueue> ownQueue;

std::shared_ptr<ThreadQueue> OwnQueue() {
    if (!ownQueue) ownQueue = std::make_shared<ThreadQueue>();
    return ownQueue;
}

}  // namespace

TMessageWindow::TMessageWindow(TMessageHandler Handler) : handler_(std::move(Handler)) {
    Registry& r = Windows();
    std::lock_guard<std::mutex> guard(r.lock);
    handle_ = r.next++;
    // The window is bound to the queue of the constructing thread, and only that thread's pumping
    // delivers to it.
    r.windows.emplace(handle_, WindowEntry{this, OwnQueue()});
}

TMessageWindow::~TMessageWindow() {
    std::shared_ptr<ThreadQueue> queue;
    {
        Registry& r = Windows();
        std::lock_guard<std::mutex> guard(r.lock);
        auto it = r.windows.find(handle_);
        // An unregistered handle means there is nothing to unregister or drop.
        if (it == r.windows.end()) return;
        queue = it->second.queue;
        r.windows.erase(it);
    }
    // What is still queued for this window can never be delivered: free it now rather
    // than when the thread pumps or ends. The payloads are destroyed outside the lock,
    // since destroying one may post again.
    std::deque<Posted> dropped;
    {
        std::lock_guard<std::mutex> guard(queue->lock);
        // stable_partition keeps the other windows' messages in their posted order.
        auto keep = std::stable_partition(queue->items.begin(), queue->items.end(),
                                          [this](const Posted& p) { return p.window != handle_; });
        dropped.insert(dropped.end(), std::make_move_iterator(keep), std::make_move_iterator(queue->items.end()));
        queue->items.erase(keep, queue->items.end());
    }
}

bool PostMessage(TWindowHandle Window, uint32_t Msg, intptr_t WParam, intptr_t LParam,
                 std::shared_ptr<void> Data) {
    std::shared_ptr<ThreadQueue> queue;
    {
        Registry& r = Windows();
        std::lock_guard<std::mutex> guard(r.lock);
        auto it = r.windows.find(Window);
        // An unknown or destroyed handle gives false, and Data is released by the caller's copy
        // going away.
        if (it == r.windows.end()) return false;
        queue = it->second.queue;
    }
    {
        std::lock_guard<std::mutex> guard(queue->lock);
        queue->items.push_back(Posted{Window, TMessage{Msg, WParam, LParam, std::move(Data)}});
    }
    // Notified after the queue lock is released, so the woken thread does not block on it.
    queue->arrived.notify_one();
    return true;
}

int ProcessMessages() {
    // A thread that never created a window has no queue and nothing to deliver.
    if (!ownQueue) return 0;
    std::shared_ptr<ThreadQueue> queue = ownQueue;
    std::deque<Posted> batch;
    {
        std::lock_guard<std::mutex> guard(queue->lock);
        // The whole batch is taken at once, so messages posted by handlers during this call wait
        // for the next one.
        batch.swap(queue->items);
    }
    int delivered = 0;
    while (!batch.empty()) {
        Posted p = std::move(batch.front());
        batch.pop_front();
        TMessageWindow* window = nullptr;
        {
            // The registry is consulted for each message because an earlier handler may have
            // destroyed this window. Its lock is released before the handler runs, so the handler
            // may post, or create or destroy windows.
            Registry& r = Windows();
            std::lock_guard<std::mutex> guard(r.lock);
            auto it = r.windows.find(p.window);
            if (it != r.windows.end()) window = it->second.window;
        }
        if (!window || !window->handler_) continue;  // gone: dropped
        try {
            window->handler_(p.message);
        } catch (...) {
            // On an exception, the undelivered rest of the batch goes back to the front of the
            // queue in order, ahead of anything posted meanwhile. The message that threw is not
            // requeued.
            std::lock_guard<std::mutex> guard(queue->lock);
            queue->items.insert(queue->items.begin(), std::make_move_iterator(batch.begin()),
                                std::make_move_iterator(batch.end()));
            throw;
        }
        ++delivered;
    }
    return delivered;
}

int WaitAndProcessMessages(uint32_t TimeoutMs) {
    // Creates the thread's queue if needed, so a post to a window on this thread can wake the
    // wait.
    std::shared_ptr<ThreadQueue> queue = OwnQueue();
    {
        std::unique_lock<std::mutex> guard(queue->lock);
        auto ready = [&] { return !queue->items.empty(); };
        // With a timeout, 0 is returned when nothing arrived in time; the predicate also rules out
        // spurious wakeups.
        if (TimeoutMs == INFINITE)
            queue->arrived.wait(guard, ready);
        else if (!queue->arrived.wait_for(guard, std::chrono::milliseconds(TimeoutMs), ready))
            return 0;
    }
    return ProcessMessages();
}

}  // namespace velmysql
