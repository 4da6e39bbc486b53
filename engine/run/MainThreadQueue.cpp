// The wait loop, and the plain main-thread queue used by console tools and tests.
#include "run/MainThreadQueue.h"

#include <thread>

namespace brevlon {

bool MainThreadQueue::WaitUntil(const std::function<bool()>& done,
                                std::chrono::milliseconds limit) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    while (!done()) {
        if (std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start) >= limit) {
            return false;
        }
        ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

void PlainMainThreadQueue::Post(std::function<void()> handler) {
    {
        std::lock_guard lock(mutex_);
        pending_.push_back(std::move(handler));
    }
    posted_.notify_all();
}

void PlainMainThreadQueue::ProcessMessages() {
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex_);
        batch.swap(pending_);
    }
    for (auto& handler : batch) {
        handler();
    }
}

bool PlainMainThreadQueue::WaitForMessages(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return posted_.wait_for(lock, timeout, [this] { return !pending_.empty(); });
}

} // namespace brevlon
