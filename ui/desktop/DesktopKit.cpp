// The desktop module: the end sound through Qt Multimedia, the notification over D-Bus
// (org.freedesktop.Notifications).
#include "Desktop.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QSoundEffect>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

namespace brevlon {

// The module's plugin: Qt makes one, the first time the program loads the module.
class QtDesktopKit : public QObject, public DesktopKit {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.brevlon.DesktopKit/1.0")
    Q_INTERFACES(brevlon::DesktopKit)

public:
    QObject* MakeSound(QObject* parent, const QString& file) override {
        auto* sound = new QSoundEffect(parent);
        sound->setSource(QUrl::fromLocalFile(file));
        return sound;
    }

    void Play(QObject* sound) override {
        if (auto* effect = qobject_cast<QSoundEffect*>(sound)) {
            effect->play();
        }
    }

    void Notify(const QString& summary, const QString& body) override {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) {
            return;
        }
        QDBusMessage call = QDBusMessage::createMethodCall(
            "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
            "org.freedesktop.Notifications", "Notify");
        call << QString("Brevlon") << 0u << QString("brevlon") << summary << body << QStringList()
             << QVariantMap() << -1;
        bus.asyncCall(call);
    }
};

} // namespace brevlon

#include "DesktopKit.moc"
