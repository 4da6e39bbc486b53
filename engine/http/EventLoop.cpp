// The network threads, each running its own loop for as long as the process lives, and the
// work pool beside them.
#include "http/EventLoop.h"

#include <boost/asio/executor_work_guard.hpp>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace brevlon {

namespace net = boost::asio;

namespace {

thread_local std::shared_ptr<net::io_context> threadLoop;

// A loop per thread, so that a worker and its sockets stay on one thread from start to end and
// need no lock. A worker goes to the thread that carries the fewest; another thread starts
// once each carries WorkersPerThread, up to one fewer than the processors (the main thread
// has the last). A worker's own work between its waits is short, and a thread that carries
// more of them finds more answers at each wake: at 40 ms a site, ten workers on one thread
// cost a fifth less CPU per submission than on four.
class NetworkThreads {
public:
    static constexpr int WorkersPerThread = 16;

    struct Carrier {
        std::shared_ptr<net::io_context> Loop = std::make_shared<net::io_context>(1);
        std::atomic<int> Workers{0};
    };

    static NetworkThreads& Instance() {
        // Never destroyed: its threads run while the process ends.
        static auto* threads = new NetworkThreads;
        return *threads;
    }

    // The carrier for the next worker, which counts it.
    Carrier& Take() {
        const std::lock_guard lock(mutex_);
        Carrier* carrier = nullptr;
        for (const auto& candidate : carriers_) {
            if (carrier == nullptr || candidate->Workers < carrier->Workers) {
                carrier = candidate.get();
            }
        }
        if (carrier == nullptr ||
            (carrier->Workers >= WorkersPerThread && carriers_.size() < MaxThreads())) {
            carrier = Start();
        }
        ++carrier->Workers;
        return *carrier;
    }

private:
    static std::size_t MaxThreads() {
        const unsigned processors = std::thread::hardware_concurrency();
        return processors > 1 ? processors - 1 : 1;
    }

    Carrier* Start() {
        carriers_.push_back(std::make_unique<Carrier>());
        std::thread([loop = carriers_.back()->Loop] {
            threadLoop = loop;
            const auto keep = net::make_work_guard(*loop);
            loop->run();
        }).detach();
        return carriers_.back().get();
    }

    std::mutex mutex_;
    std::vector<std::unique_ptr<Carrier>> carriers_;
};

} // namespace

std::shared_ptr<net::io_context> ThreadLoop() {
    if (threadLoop == nullptr) {
        threadLoop = std::make_shared<net::io_context>(1);
    }
    return threadLoop;
}

void RunOnNetworkThread(std::function<net::awaitable<void>()> work) {
    NetworkThreads::Carrier& carrier = NetworkThreads::Instance().Take();
    net::co_spawn(*carrier.Loop, std::move(work), [&carrier](std::exception_ptr error) {
        --carrier.Workers;
        if (error) {
            std::rethrow_exception(error); // as an error escaping a thread would
        }
    });
}

net::thread_pool& WorkPool() {
    // Never destroyed: a worker may still wait for it while the process ends.
    static auto* pool =
        new net::thread_pool(std::clamp(std::thread::hardware_concurrency() / 4, 2u, 4u));
    return *pool;
}

} // namespace brevlon
