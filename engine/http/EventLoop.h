// The network event loops and the workers that wait on them. A worker that runs on a network
// thread is a fiber (a stack of its own): while it waits for a site, the thread serves the
// other workers it carries, so many submissions share a few threads and one wait wakes the
// thread for every answer that came meanwhile.
#pragma once

#include <boost/asio/io_context.hpp>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace brevlon {

// The calling thread's network event loop, made on its first use. On a network thread it is
// the loop that thread runs; elsewhere each operation is run to its end on it by its caller.
std::shared_ptr<boost::asio::io_context> ThreadLoop();

class WaitLimits;

// The time limit of a socket's waits, kept by one timer per thread for every socket of its
// loop: a wait says when it must end, which costs no timer call unless that is sooner than any
// the timer already waits for; when the timer fires it ends the waits that are due and sets
// itself for the soonest of the rest. Made and used on one thread; it may be destroyed on
// another.
class WaitLimit {
public:
    using Clock = std::chrono::steady_clock;

    // `expire` ends the wait under way (it closes the socket), on this thread's loop.
    explicit WaitLimit(std::function<void()> expire);
    ~WaitLimit();
    WaitLimit(const WaitLimit&) = delete;
    WaitLimit& operator=(const WaitLimit&) = delete;

    // Before a wait: it must end by `due`.
    void Set(Clock::time_point due);
    // After it: nothing to end.
    void Clear() { due_ = Clock::time_point::max(); }
    // Whether a wait was ended by its limit; a socket so ended stays closed.
    bool Expired() const { return expired_; }

private:
    friend class WaitLimits;
    std::function<void()> expire_;
    std::shared_ptr<WaitLimits> limits_; // the thread's where it was made
    Clock::time_point due_ = Clock::time_point::max();
    bool expired_ = false;
    WaitLimit* previous_ = nullptr;
    WaitLimit* next_ = nullptr;
};

// A piece of work with a stack of its own, run by one thread in turns: it runs until it
// suspends itself, and goes on where it stopped when resumed. Not thread-safe; a fiber never
// moves to another thread.
class Fiber {
public:
    explicit Fiber(std::function<void()> body);
    ~Fiber();
    Fiber(const Fiber&) = delete;
    Fiber& operator=(const Fiber&) = delete;

    // The fiber running on this thread, null outside any.
    static Fiber* Current();

    // Runs the fiber until it suspends itself or ends; true once its body has returned (an
    // error escaping the body ends the program, as on a thread). Not from inside a fiber.
    bool Resume();

    // From inside the fiber: back to the caller of Resume, until the next Resume.
    void Suspend();

private:
    struct Context;
    static void Entry();

    std::function<void()> body_;
    std::unique_ptr<Context> context_;
    bool ended_ = false;
};

// Runs `work` as a fiber on one of the process's network threads, beside the other workers
// there. `work` must wait only through Await and SleepFor (which
// let the thread serve the others meanwhile); other blocking calls hold them all up.
void RunOnNetworkThread(std::function<void()> work);

// While one lives on a thread, the workers that RunOnNetworkThread starts there are kept, and
// handed to their network threads together when the last one ends: one wake of a network
// thread for a batch, once the starting thread has done its own work (which a network thread
// woken earlier would interrupt). Nothing started meanwhile may be waited for.
class GatherNetworkStarts {
public:
    GatherNetworkStarts();
    ~GatherNetworkStarts();
    GatherNetworkStarts(const GatherNetworkStarts&) = delete;
    GatherNetworkStarts& operator=(const GatherNetworkStarts&) = delete;
};

// Resumes `fiber` (a worker of RunOnNetworkThread) from a handler on its thread's loop; frees
// it when it has ended.
void ContinueWorker(Fiber* fiber);

namespace detail {
// Until `done` holds: the worker suspended (its thread serves the others), or the loop run.
void WaitUntilDone(const bool& done, Fiber* fiber);
} // namespace detail

// Waits for an operation on ThreadLoop() started by `start`, which is given the function to
// call, exactly once, from a handler on that loop, when the operation has ended. On a network
// thread's worker the thread serves the others meanwhile; elsewhere the loop runs until then.
template <class Start>
void Await(Start&& start) {
    Fiber* const fiber = Fiber::Current();
    bool done = false;
    start([&done, fiber] {
        done = true;
        if (fiber != nullptr) {
            ContinueWorker(fiber); // nothing of this frame may be used after: it may be gone
        }
    });
    detail::WaitUntilDone(done, fiber);
}

// On a network thread: runs `work` once the thread's loop has nothing ready to run, before it
// waits, so that what wakes other threads is gathered into one wake; elsewhere at once.
void WhenIdle(std::function<void()> work);

// Sleeps for `duration`: on a network thread's worker, the thread serves the others meanwhile.
void SleepFor(std::chrono::steady_clock::duration duration);

} // namespace brevlon
