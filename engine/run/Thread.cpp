// The thread base: Execute on a thread of the process's set, the end-of-thread handler on the
// main thread.
#include "run/Thread.h"

#include "http/EventLoop.h"

#include <boost/asio/post.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace brevlon {

namespace {

// Threads that, their work done, wait a while for more. Each piece of work gets a thread at
// once: an idle one when there is one, else a new one, so nothing ever waits for a thread
// and the workers run side by side exactly as threads of their own would.
class WorkerThreads {
public:
    // How long a thread with nothing to do stays for the next piece of work.
    static constexpr std::chrono::seconds IdleLife{30};

    static WorkerThreads& Instance() {
        // Never destroyed: idle threads may still wait on it while the process ends.
        static auto* threads = new WorkerThreads;
        return *threads;
    }

    void Start(std::function<void()> work) {
        std::unique_lock lock(mutex_);
        if (!idle_.empty()) {
            // Handed to that thread alone: no other thread can take it first.
            Idle* thread = idle_.back();
            idle_.pop_back();
            thread->Work = std::move(work);
            lock.unlock();
            thread->Wake.notify_one();
            return;
        }
        lock.unlock();
        std::thread([this, first = std::move(work)]() mutable {
            Serve(std::move(first));
        }).detach();
    }

private:
    // An idle thread, on its own stack while it waits.
    struct Idle {
        std::condition_variable Wake;
        std::function<void()> Work;
    };

    void Serve(std::function<void()> work) {
        Idle self;
        for (;;) {
            work();
            work = nullptr; // what it holds goes before the thread waits
            std::unique_lock lock(mutex_);
            idle_.push_back(&self);
            if (!self.Wake.wait_for(lock, IdleLife, [&] { return self.Work != nullptr; })) {
                idle_.erase(std::find(idle_.begin(), idle_.end(), &self));
                return;
            }
            work = std::move(self.Work);
            self.Work = nullptr;
        }
    }

    std::mutex mutex_;
    std::vector<Idle*> idle_; // the most recently idle last: it is taken first
};

} // namespace

struct TThread::Ending {
    // Waited for with the atomic's own wait: saying it costs no system call unless someone
    // waits, and no lock that the main thread could find held.
    std::atomic<bool> Ended{false};
};

namespace {

// The ends of the workers a network thread ran, told to the main thread together once the
// answers that woke the thread have all been handled: ten workers whose sites answered at
// once wake the main thread once.
struct EndedWorkers {
    MainThreadQueue* Queue = nullptr;
    std::vector<std::function<void()>> Handlers;
    std::vector<std::shared_ptr<TThread::Ending>> Endings;
};

thread_local EndedWorkers ended;

void TellMainThread() {
    EndedWorkers batch = std::move(ended);
    ended = {};
    batch.Queue->Post([handlers = std::move(batch.Handlers)] {
        for (const auto& handler : handlers) {
            handler();
        }
    });
    for (const auto& ending : batch.Endings) {
        ending->Ended = true;
        ending->Ended.notify_all();
    }
}

} // namespace

void TThread::TellEnded(MainThreadQueue& mainThread, std::function<void()> terminated,
                        const std::shared_ptr<Ending>& ending, bool gather) {
    if (!gather || (ended.Queue != nullptr && ended.Queue != &mainThread)) {
        mainThread.Post(std::move(terminated));
        ending->Ended = true;
        ending->Ended.notify_all();
        return;
    }
    const bool first = ended.Handlers.empty();
    ended.Queue = &mainThread;
    ended.Handlers.push_back(std::move(terminated));
    ended.Endings.push_back(ending);
    if (first) {
        // After the handlers already waiting on this thread's loop.
        boost::asio::post(*ThreadLoop(), TellMainThread);
    }
}

TThread::TThread(MainThreadQueue& mainThread)
    : mainThread_(mainThread) {}

TThread::~TThread() {
    WaitFor();
}

void TThread::Resume() {
    if (ending_ != nullptr) {
        throw std::logic_error("thread already started");
    }
    ending_ = std::make_shared<Ending>();
    if (SharesNetworkThread) {
        RunOnNetworkThread([this, ending = ending_]() -> boost::asio::awaitable<void> {
            MainThreadQueue& mainThread = mainThread_;
            co_await RunAsync();
            TellEnded(
                mainThread, [this] { Terminated(); }, ending, true);
        });
        return;
    }
    RunOnWorkerThread([this, ending = ending_] {
        MainThreadQueue& mainThread = mainThread_;
        Run();
        // The last use of the object on this thread: everything after runs on the main
        // thread, which may delete it (waiting, in the destructor, for the word below).
        TellEnded(
            mainThread, [this] { Terminated(); }, ending, false);
    });
}

void TThread::WaitFor() {
    if (ending_ == nullptr) {
        return;
    }
    ending_->Ended.wait(false);
}

void TThread::Run() {
    try {
        Execute();
    } catch (...) {
        fatalException_ = std::current_exception();
    }
}

boost::asio::awaitable<void> TThread::ExecuteAsync() {
    Execute();
    co_return;
}

boost::asio::awaitable<void> TThread::RunAsync() {
    try {
        co_await ExecuteAsync();
    } catch (...) {
        fatalException_ = std::current_exception();
    }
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

void RunOnWorkerThread(std::function<void()> work) {
    WorkerThreads::Instance().Start(std::move(work));
}

} // namespace brevlon
