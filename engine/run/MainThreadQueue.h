// Delivery of work to the main thread: how end-of-thread handlers reach the thread that owns
// the windows and the run state.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>

namespace brevlon {

// The main thread's message queue as the engine sees it. The window program implements it
// with Qt's queued calls; console tools and tests use PlainMainThreadQueue.
class MainThreadQueue {
public:
    virtual ~MainThreadQueue() = default;

    // Queues `handler` to run on the main thread. Safe to call from any thread.
    virtual void Post(std::function<void()> handler) = 0;

    // Queues `handler` to run on the main thread once `delay` has passed. Main thread only.
    virtual void PostAfter(std::chrono::milliseconds delay, std::function<void()> handler) = 0;

    // Runs on the main thread: handles what is pending, then returns.
    virtual void ProcessMessages() = 0;

    // The program's wait loop, on the main thread: until `done` holds, handles pending
    // messages (so end-of-thread handlers and the user's clicks run meanwhile), then sleeps
    // 10 ms. Gives up after `limit`; true when `done` held.
    bool WaitUntil(const std::function<bool()>& done,
                   std::chrono::milliseconds limit = std::chrono::milliseconds::max());
};

// A plain queue: handlers run, in the order posted, whenever the owner calls ProcessMessages.
class PlainMainThreadQueue : public MainThreadQueue {
public:
    void Post(std::function<void()> handler) override;
    void PostAfter(std::chrono::milliseconds delay, std::function<void()> handler) override;

    // Runs every handler that was pending when it was called, and those whose delay has passed
    // (not those they post).
    void ProcessMessages() override;

    // Blocks until a handler is pending (or due) or `timeout` has passed; true if one is.
    bool WaitForMessages(std::chrono::milliseconds timeout);

private:
    using Clock = std::chrono::steady_clock;
    // Moves the delayed handlers that are due to pending_; mutex_ held.
    void TakeDue(Clock::time_point now);

    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> pending_;
    std::multimap<Clock::time_point, std::function<void()>> delayed_;
};

} // namespace brevlon
