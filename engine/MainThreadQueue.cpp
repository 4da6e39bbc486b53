// The plain main-thread queue used by console tools and tests.
#include "MainThreadQueue.h"

namespace brevlon {

void PlainMainThreadQueue::Post(std::function<void()> handler) {
    {
        std::lock_guard lock(mutex_);
        pending_.push_back(std::move(handler));
    }
    // The waiter is notified after the lock is released, so it need not block on it when it wakes.
    posted_.notify_all();
}

void PlainMainThreadQueue::ProcessMessages() {
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex_);
        // Handlers run outside the lock from a swapped-out batch, so one may Post again; what it
        // posts runs on the next call.
        batch.swap(pending_);
    }
    for (auto& handler : batch) {
        handler();
    }
}

bool PlainMainThreadQueue::WaitForMessages(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // True once something is pending, false on timeout; nothing is run here.
    return posted_.wait_for(lock, timeout, [this] { return !pending_.empty(); });
}

} // namespace brevlon
