// A worker thread with an end-of-thread handler that runs on the main thread.
#pragma once

#include "run/MainThreadQueue.h"

#include <exception>
#include <functional>
#include <thread>

namespace brevlon {

// Created suspended; the owner sets OnTerminate and FreeOnTerminate, then calls Resume.
// Execute runs on a thread of its own. When it returns or throws, OnTerminate runs on the main
// thread (through the queue) with the error, if any, kept in FatalException; with
// FreeOnTerminate the object is deleted right after the handler returns.
class TThread {
public:
    explicit TThread(MainThreadQueue& mainThread);
    virtual ~TThread();
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // Runs on the main thread once Execute has ended.
    std::function<void(TThread&)> OnTerminate;
    // Delete the object right after OnTerminate has run. Such an object must be made with new.
    bool FreeOnTerminate = false;

    // Starts Execute on its own thread. Call once.
    void Resume();
    // Waits for Execute to end (not for the handler). For threads that do not free themselves.
    void WaitFor();

    // The error that ended Execute, or null when it returned.
    std::exception_ptr FatalException() const { return fatalException_; }

protected:
    virtual void Execute() = 0;

private:
    void Run();
    void Terminated();

    MainThreadQueue& mainThread_;
    std::thread thread_;
    std::exception_ptr fatalException_;
};

} // namespace brevlon
