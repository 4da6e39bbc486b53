// The desktop notification at the end of a run, through a session bus of the test's own with a
// stand-in for the desktop's notification service.
#include "Application.h"
#include "Forms.h"
#include "Sandbox.h"
#include "SimulatorSites.h"
#include "SiteFarm.h"

#include <QDBusConnection>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVariantMap>

#include <cstdio>
#include <memory>
#include <signal.h>
#include <string>
#include <unistd.h>

using namespace brevlon;

// Answers Notify as the desktop's service would, keeping what it was told.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    QStringList Seen;

public slots:
    uint Notify(const QString&, uint, const QString&, const QString& summary, const QString& body,
                const QStringList&, const QVariantMap&, int) {
        Seen << summary + ": " + body;
        return uint(Seen.size());
    }
};

class NotificationTest : public QObject {
    Q_OBJECT

public:
    explicit NotificationTest(QString address)
        : address_(std::move(address)) {}

private:
    QString address_;
    std::unique_ptr<test::Sandbox> box_;
    std::unique_ptr<SiteFarm> farm_;

    void RunOnce(bool windowActive) {
        box_->Write("sites.ini", test::SimulatorSites(*farm_, {"/accept", "/reject"}));
        // Runs again to the same sites: no question about the earlier run's.
        box_->Write("settings.ini", "[Brevlon]\nskipdays=0\n");
        FormBrevlonOptions options;
        options.Browsers = false;
        CreateForms(box_->Dir(), options);
        FormBrevlon->show();
        QVERIFY(QTest::qWaitForWindowExposed(FormBrevlon));
        QWidget other;
        if (!windowActive) {
            // The user is in another window when the run ends.
            other.show();
            other.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&other));
        } else {
            FormBrevlon->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(FormBrevlon));
        }
        FormBrevlon->txtPadurl->setText(QString::fromStdString(farm_->Url("/pad.xml")));
        FormBrevlon->ButSubmit->click();
        QTRY_VERIFY_WITH_TIMEOUT(!FormBrevlon->Run().Running(), 20000);
        QTest::qWait(300); // a notification would be on its way
        DestroyForms();
    }

private slots:
    void init() {
        box_ = std::make_unique<test::Sandbox>();
        farm_ = std::make_unique<SiteFarm>(SiteFarm::Options{});
        farm_->Start();
    }

    void cleanup() {
        farm_.reset();
        box_.reset();
    }

    void withoutTheServiceNothingIsSaid() {
        RunOnce(false); // no error, no box: the run simply ends
    }

    void aRunEndingInTheBackgroundIsAnnounced() {
        QDBusConnection service = QDBusConnection::connectToBus(address_, "notifications");
        QVERIFY(service.isConnected());
        FakeNotifications fake;
        QVERIFY(service.registerObject("/org/freedesktop/Notifications", &fake,
                                       QDBusConnection::ExportAllSlots));
        QVERIFY(service.registerService("org.freedesktop.Notifications"));
        RunOnce(true);
        QCOMPARE(fake.Seen, QStringList());
        RunOnce(false);
        QTRY_COMPARE(fake.Seen,
                     QStringList({"Submission finished: 1 succeeded, 1 failed of 2 sites"}));
        service.unregisterService("org.freedesktop.Notifications");
        QDBusConnection::disconnectFromBus("notifications");
    }
};

int main(int argc, char** argv) {
    // A session bus of the test's own, before anything asks for one.
    FILE* daemon =
        popen("exec dbus-daemon --session --nofork --print-address=1 --print-pid=1", "r");
    char address[512] = {};
    long pid = 0;
    if (daemon == nullptr || std::fscanf(daemon, "%511s %ld", address, &pid) != 2) {
        std::fprintf(stderr, "no dbus-daemon: skipped\n");
        return 77;
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", address, 1);
    int status = 0;
    {
        TApplication app(argc, argv);
        NotificationTest test{QString::fromUtf8(address)};
        status = QTest::qExec(&test, argc, argv);
    }
    kill(static_cast<pid_t>(pid), SIGTERM);
    pclose(daemon);
    return status;
}

#include "NotificationTest.moc"
