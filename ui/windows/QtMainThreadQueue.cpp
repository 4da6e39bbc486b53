// Queued calls onto the GUI thread.
#include "QtMainThreadQueue.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

namespace brevlon {

void QtMainThreadQueue::Post(std::function<void()> handler) {
    // context_ belongs to the thread that made the queue, so the handler runs there at that
    // thread's next event handling, whichever thread posts it.
    QMetaObject::invokeMethod(&context_, std::move(handler), Qt::QueuedConnection);
}

void QtMainThreadQueue::PostAfter(std::chrono::milliseconds delay, std::function<void()> handler) {
    // Qt drops the pending call if context_ is destroyed before the delay ends.
    QTimer::singleShot(delay, &context_, std::move(handler));
}

void QtMainThreadQueue::ProcessMessages() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace brevlon
