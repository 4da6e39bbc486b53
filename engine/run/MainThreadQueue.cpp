// The wait loop, and the plain main-thread queue used by console tools and tests.
#include "run/MainThreadQueue.h"

#include <algorithm>
#include <thread>

namespace brevlon {

// `done` is tested before any wait, so this returns true at once when it already holds, even with
// a zero limit. With the default maximum limit, the elapsed time never reaches it.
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
        // The lock is released before notifying, so a woken waiter can take the mutex at once.
        pending_.push_back(std::move(handler));
    }
    posted_.notify_all();
}

void PlainMainThreadQueue::PostAfter(std::chrono::milliseconds delay,
                                     std::function<void()> handler) {
    {
        std::lock_guard lock(mutex_);
        // Equal due times go after the ones already there, so they keep their posting order.
        delayed_.emplace(Clock::now() + delay, std::move(handler));
    }
    posted_.notify_all();
}

void PlainMainThreadQueue::TakeDue(Clock::time_point now) {
    // The map is ordered by due time, so the first entry not yet due ends the scan.
    while (!delayed_.empty() && delayed_.begin()->first <= now) {
        pending_.push_back(std::move(delayed_.begin()->second));
        delayed_.erase(delayed_.begin());
    }
}

void PlainMainThreadQueue::ProcessMessages() {
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex_);
        TakeDue(Clock::now());
        // Handlers run outside the lock, so they may post without deadlock. What they post lands
        // in the new `pending_` and waits for the next call.
        batch.swap(pending_);
    }
    for (auto& handler : batch) {
        handler();
    }
}

bool PlainMainThreadQueue::WaitForMessages(std::chrono::milliseconds timeout) {
    const auto limit = Clock::now() + timeout;
    std::unique_lock lock(mutex_);
    for (;;) {
        TakeDue(Clock::now());
        if (!pending_.empty()) {
            return true;
        }
        // Woken by a post, or when the first delayed handler falls due.
        const auto until = delayed_.empty() ? limit : std::min(limit, delayed_.begin()->first);
        // Only a timeout at the overall limit returns. For example, with a 100 ms timeout and a
        // handler due in 30 ms, the wait ends at 30 ms and the loop's TakeDue moves that handler,
        // so the call returns true.
        if (posted_.wait_until(lock, until) == std::cv_status::timeout && until == limit) {
            TakeDue(Clock::now());
            return !pending_.empty();
        }
    }
}

} // namespace brevlon
