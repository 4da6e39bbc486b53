// A round of checks from the window (sites, listings): threads that take the rows in turn and
// hand each outcome to the main thread, and Escape's watch.
#pragma once

#include <QCoreApplication>
#include <QObject>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

namespace brevlon {

// What the threads of a round share with the window: the next index to take, and whether the
// round is over (finished, cancelled, or its window gone).
struct CheckRound {
    std::atomic<std::size_t> Next{0};
    std::atomic<bool> Over{false};
};

// `threads` threads take the indexes below `count` in turn from `round`, run `check(i)` and
// hand its outcome to `deliver(i, outcome)` on the main thread, through the event loop; none
// takes another once the round is over. `deliver` says whether the outcome is still wanted.
template <typename Check, typename Deliver>
void StartCheckThreads(const std::shared_ptr<CheckRound>& round, std::size_t count,
                       std::size_t threads, Check check, Deliver deliver) {
    for (std::size_t w = 0; w < threads; ++w) {
        std::thread([round, count, check, deliver] {
            for (std::size_t i = round->Next++; i < count && !round->Over; i = round->Next++) {
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [deliver, i, outcome = check(i)] { deliver(i, outcome); },
                    Qt::QueuedConnection);
            }
        }).detach();
    }
}

// Looks at Escape's flag `cancel` every 100 ms while `current()` holds (the outcomes may be slow
// to come) and runs `cancelled()` once it is set.
void WatchForCancel(QObject* owner, std::function<bool()> current, const std::atomic<bool>* cancel,
                    std::function<void()> cancelled);

} // namespace brevlon
