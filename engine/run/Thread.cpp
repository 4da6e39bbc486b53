// The thread base: Execute on its own thread, the end-of-thread handler on the main thread.
#include "run/Thread.h"

#include <stdexcept>

namespace brevlon {

TThread::TThread(MainThreadQueue& mainThread)
    : mainThread_(mainThread) {}

TThread::~TThread() {
    if (thread_.joinable()) {
        thread_.join();
    }
}

void TThread::Resume() {
    if (thread_.joinable()) {
        throw std::logic_error("thread already started");
    }
    thread_ = std::thread([this] { Run(); });
}

void TThread::WaitFor() {
    if (thread_.joinable()) {
        thread_.join();
    }
}

void TThread::Run() {
    try {
        Execute();
    } catch (...) {
        fatalException_ = std::current_exception();
    }
    // The last thing this thread does: everything after runs on the main thread, which may
    // delete the object (joining this thread, which is then on its way out).
    mainThread_.Post([this] { Terminated(); });
}

void TThread::Terminated() {
    // Freed also when the handler throws: the error goes on to the main loop, the object not.
    struct FreeAfter {
        TThread* thread;
        ~FreeAfter() {
            if (thread->FreeOnTerminate) {
                delete thread;
            }
        }
    } freeAfter{this};
    if (OnTerminate) {
        OnTerminate(*this);
    }
}

} // namespace brevlon
