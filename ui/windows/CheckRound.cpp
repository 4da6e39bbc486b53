/*
 * Escape's watch: a timer parented to `owner` checks every 100 ms and deletes itself once
 * `current()` is false; while the round is current and `cancel` is set, it deletes itself and runs
 * `cancelled()`.
 */
#include "CheckRound.h"

#include <QTimer>

namespace brevlon {

void WatchForCancel(QObject* owner, std::function<bool()> current, const std::atomic<bool>* cancel,
                    std::function<void()> cancelled) {
    auto* watch = new QTimer(owner);
    QObject::connect(
        watch, &QTimer::timeout, owner,
        [watch, current = std::move(current), cancel, cancelled = std::move(cancelled)] {
            if (!current()) {
                watch->deleteLater();
            } else if (cancel != nullptr && *cancel) {
                watch->deleteLater();
                cancelled();
            }
        });
    watch->start(100);
}

} // namespace brevlon
