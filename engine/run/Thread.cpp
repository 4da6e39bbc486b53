// The thread base: Execute on a thread of the process's set, the end-of-thread handler on the
// main thread.
#include "run/Thread.h"

#include "http/EventLoop.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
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

// The ends of the workers a thread ran, told to the main thread together: on a network thread
// once it has nothing else to do, so that the workers that ended meanwhile wake the main
// thread once.
struct EndedWorkers {
    std::vector<std::pair<MainThreadQueue*, std::function<void()>>> Handlers;
    std::vector<std::shared_ptr<TThread::Ending>> Endings;
};

thread_local EndedWorkers ended;

void TellMainThread() {
    EndedWorkers batch = std::move(ended);
    ended = {};
    // One message per queue (there is one main thread; the grouping only keeps it general).
    while (!batch.Handlers.empty()) {
        MainThreadQueue* queue = batch.Handlers.front().first;
        std::vector<std::function<void()>> handlers;
        std::erase_if(batch.Handlers, [&](auto& entry) {
            if (entry.first != queue) {
                return false;
            }
            handlers.push_back(std::move(entry.second));
            return true;
        });
        queue->Post([handlers = std::move(handlers)] {
            // The workers that several ends start go out together, after the ends' own work.
            std::optional<GatherNetworkStarts> gather;
            if (handlers.size() > 1) {
                gather.emplace();
            }
            for (const auto& handler : handlers) {
                handler();
            }
        });
    }
    for (const auto& ending : batch.Endings) {
        ending->Ended = true;
        ending->Ended.notify_all();
    }
}

} // namespace

void TThread::TellEnded(MainThreadQueue& mainThread, std::function<void()> terminated,
                        std::shared_ptr<Ending> ending) {
    const bool first = ended.Handlers.empty();
    ended.Handlers.emplace_back(&mainThread, std::move(terminated));
    ended.Endings.push_back(std::move(ending));
    if (first) {
        WhenIdle(TellMainThread);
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
    auto work = [this, ending = ending_] {
        MainThreadQueue& mainThread = mainThread_;
        Run();
        // The last use of the object on this thread: everything after runs on the main
        // thread, which may delete it (waiting, in the destructor, for the word below).
        TellEnded(
            mainThread, [this] { Terminated(); }, ending);
    };
    if (SharesNetworkThread) {
        RunOnNetworkThread(std::move(work));
    } else {
        RunOnWorkerThread(std::move(work));
    }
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
