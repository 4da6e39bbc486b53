// The end-of-run notification over D-Bus (org.freedesktop.Notifications), sent without waiting.
#include "EndNotification.h"

#include "run/SubmissionRun.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QStringList>
#include <QVariantMap>

namespace brevlon {

void NotifyRunEnd(const SubmissionRun& run) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.Notifications",
                                                       "/org/freedesktop/Notifications",
                                                       "org.freedesktop.Notifications", "Notify");
    const QString body = QString("%1 succeeded, %2 failed of %3 sites")
                             .arg(run.SuccessCount)
                             .arg(run.FailedCount)
                             .arg(run.Total());
    call << QString("Brevlon") << 0u << QString("brevlon") << QString("Submission finished") << body
         << QStringList() << QVariantMap() << -1;
    bus.asyncCall(call);
}

} // namespace brevlon
