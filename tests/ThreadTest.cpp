// The thread base: every worker runs at once on a thread of its own, threads are taken again
// once their worker has ended, and the end-of-thread handler runs on the main thread.
#include "run/Thread.h"

#include "Pump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace brevlon {
namespace {

class FunctionThread : public TThread {
public:
    FunctionThread(MainThreadQueue& queue, std::function<void()> work)
        : TThread(queue)
        , work_(std::move(work)) {}

protected:
    void Execute() override { work_(); }

private:
    std::function<void()> work_;
};

TEST(ThreadTest, WorkersRunSideBySideAndThreadsAreTakenAgain) {
    PlainMainThreadQueue queue;
    const std::thread::id mainId = std::this_thread::get_id();
    std::mutex mutex;
    std::set<std::thread::id> ranOn;
    std::vector<std::thread::id> reportedOn;

    // Each round's workers meet at a barrier: it opens only when all of them run at once.
    constexpr int Workers = 8;
    for (int round = 0; round < 3; ++round) {
        std::barrier meeting(Workers);
        int reported = 0;
        for (int i = 0; i < Workers; ++i) {
            auto* worker = new FunctionThread(queue, [&] {
                {
                    const std::lock_guard lock(mutex);
                    ranOn.insert(std::this_thread::get_id());
                }
                meeting.arrive_and_wait();
            });
            worker->FreeOnTerminate = true;
            worker->OnTerminate = [&](TThread&) {
                reportedOn.push_back(std::this_thread::get_id());
                ++reported;
            };
            worker->Resume();
        }
        test::PumpUntil(queue, [&] { return reported == Workers; });
    }
    for (const std::thread::id id : reportedOn) {
        EXPECT_EQ(id, mainId);
    }
    // Three rounds of eight were carried by the threads of the first (or a few more, should
    // one still be on its way back when the next round starts), never by one thread each.
    EXPECT_GE(ranOn.size(), static_cast<std::size_t>(Workers));
    EXPECT_LT(ranOn.size(), static_cast<std::size_t>(3 * Workers));
    EXPECT_EQ(ranOn.count(mainId), 0u);
}

TEST(ThreadTest, WaitForReturnsOnceExecuteHasEndedAndKeepsItsError) {
    PlainMainThreadQueue queue;
    std::atomic<bool> finished = false;
    FunctionThread worker(queue, [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        finished = true;
        throw std::runtime_error("worker failed");
    });
    worker.Resume();
    worker.WaitFor();
    EXPECT_TRUE(finished);
    ASSERT_NE(worker.FatalException(), nullptr);
    EXPECT_THROW(std::rethrow_exception(worker.FatalException()), std::runtime_error);
    bool reported = false;
    worker.OnTerminate = [&](TThread&) { reported = true; };
    test::PumpUntil(queue, [&] { return reported; });
}

} // namespace
} // namespace brevlon
