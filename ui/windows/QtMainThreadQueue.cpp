// Queued calls onto the GUI thread.
#include "QtMainThreadQueue.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace brevlon {

void QtMainThreadQueue::Post(std::function<void()> handler) {
    QMetaObject::invokeMethod(&context_, std::move(handler), Qt::QueuedConnection);
}

void QtMainThreadQueue::ProcessMessages() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace brevlon
