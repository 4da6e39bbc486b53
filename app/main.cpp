// Program entry: the application object, the main window, the result viewer, the wait window,
// then the event loop until the main window closes.
#include "Application.h"
#include "ExecutableDirectory.h"
#include "Forms.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A request to end (logging out, a service manager, Ctrl-C in the starting terminal) closes
// the main window the way the user would, so running workers are waited for and the settings
// are kept. The handler only writes a byte; the main loop does the rest.
int endPipe[2] = {-1, -1};

void OnEndSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(endPipe[1], &byte, 1);
}

void WatchEndSignals(QObject* context) {
    if (::pipe2(endPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    auto* notifier = new QSocketNotifier(endPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [] {
        char byte = 0;
        while (::read(endPipe[0], &byte, 1) > 0) {
        }
        brevlon::TApplication::RequestEnd();
        if (brevlon::FormBrevlon != nullptr) {
            brevlon::FormBrevlon->close();
        }
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

} // namespace

int main(int argc, char** argv) {
    brevlon::TApplication app(argc, argv);
    WatchEndSignals(&app);
    std::signal(SIGXFSZ, SIG_IGN); // a file-size limit fails a write with a reported error
    brevlon::CreateForms(brevlon::ExecutableDirectory());
    brevlon::FormBrevlon->show();
    const int status = app.exec();
    // Destroying the main window writes the settings.
    brevlon::DestroyForms();
    return status;
}
