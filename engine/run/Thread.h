// A worker thread with an end-of-thread handler that runs on the main thread.
#pragma once

#include "run/MainThreadQueue.h"

#include <boost/asio/awaitable.hpp>

#include <exception>
#include <functional>
#include <memory>

namespace brevlon {

// Created suspended; the owner sets OnTerminate and FreeOnTerminate, then calls Resume.
// Execute runs on a thread of its own. When it returns or throws, OnTerminate runs on the main
// thread (through the queue) with the error, if any, kept in FatalException; with
// FreeOnTerminate the object is deleted right after the handler returns.
//
// The thread is one of a process-wide set kept for the next worker once its worker has ended
// (see RunOnWorkerThread): a run of many sites starts a thread per worker slot, not per site,
// and what a thread keeps for itself (its network event loop) serves each site it carries.
// With SharesNetworkThread, ExecuteAsync runs instead as a coroutine on a network thread
// (RunOnNetworkThread), which carries many such workers at once.
class TThread {
public:
    explicit TThread(MainThreadQueue& mainThread);
    // Waits for Execute to have ended, as a join would.
    virtual ~TThread();
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // Runs on the main thread once Execute has ended.
    std::function<void(TThread&)> OnTerminate;
    // Delete the object right after OnTerminate has run. Such an object must be made with new.
    bool FreeOnTerminate = false;
    // ExecuteAsync runs as a worker of a network thread (RunOnNetworkThread), beside others,
    // not Execute on a thread of its own: for work that waits only by co_await.
    bool SharesNetworkThread = false;

    // Starts Execute on a thread of its own. Call once.
    void Resume();
    // Waits for Execute to end (not for the handler). For threads that do not free themselves.
    void WaitFor();

    // How the thread that ran Execute says it is done with the object.
    struct Ending;

    // The error that ended Execute, or null when it returned.
    std::exception_ptr FatalException() const { return fatalException_; }

protected:
    virtual void Execute() = 0;
    // Execute as a coroutine, for a thread that shares a network thread; by default Execute
    // itself, for work that never waits.
    virtual boost::asio::awaitable<void> ExecuteAsync();

private:
    // Posts `terminated` to `mainThread`, then says the object is no longer used here; with
    // `gather` (on a network thread), together with the other workers that end there before
    // the thread has handled what woke it.
    static void TellEnded(MainThreadQueue& mainThread, std::function<void()> terminated,
                          const std::shared_ptr<Ending>& ending, bool gather);

    void Run();
    boost::asio::awaitable<void> RunAsync();
    void Terminated();

    MainThreadQueue& mainThread_;
    // Shared with the thread that runs Execute, which says through it that it is done with
    // this object; null until Resume.
    std::shared_ptr<Ending> ending_;
    std::exception_ptr fatalException_;
};

// Runs `work` on an idle thread of the process's set, or on a new one when none is idle, so
// that it starts at once, as on a thread of its own. A thread that stays idle for a while ends.
void RunOnWorkerThread(std::function<void()> work);

} // namespace brevlon
