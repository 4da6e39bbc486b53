// Program entry: the application object, the main window, the result viewer, the wait window,
// then the event loop until the main window closes.
#include "Application.h"
#include "Browsers.h"
#include "BuildSettings.h"
#include "FontScale.h"
#include "Forms.h"
#include "files/DataPaths.h"
#include "files/ExecutableDirectory.h"

#include <QAccessible>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <utility>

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
    // Answered before any window system is needed.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--version") {
            std::printf("brevlon %s\n", std::string(brevlon::ProgramVersion).c_str());
            return 0;
        }
        if (arg == "--help") {
            std::printf(
                "usage: brevlon [Qt options]\n\nAnnounces a PAD file to the download sites "
                "of its site list, in a window.\nbrevlon-submit does the same from the "
                "command line.\n\n%s",
                brevlon::DataPaths::Choose(brevlon::ExecutableDirectory()).Describe().c_str());
            return 0;
        }
    }
    const brevlon::DataPaths paths = brevlon::DataPaths::Choose(brevlon::ExecutableDirectory());
    brevlon::FormBrevlonOptions options;
    options.FirstSiteList = brevlon::ReadSiteListAside(paths.Sites);
    brevlon::PrepareBrowsers();
    // Read while the application connects to the display, which is what it overlaps: started
    // earlier, its first steps only slowed the program's own. Joined as main returns; it has
    // long ended by then.
    const std::jthread fonts = brevlon::ReadFontConfigurationAside();
    brevlon::TApplication app(argc, argv);
    // Qt sets up its accessibility bridge for the first widget that asks. Without a session bus
    // that set-up starts a helper process to look for one, which copies the program's memory
    // map: set up here, before the window is built, there is less of it to copy, and the
    // window's memory is not left shared with the helper to be copied again as it is written.
    QAccessible::isActive();
    brevlon::PrepareWindowsForBrowsers();
    WatchEndSignals(&app);
    std::signal(SIGXFSZ, SIG_IGN); // a file-size limit fails a write with a reported error
    brevlon::CreateForms(paths, std::move(options));
    brevlon::FormBrevlon->show();
    const int status = app.exec();
    // Destroying the main window writes the settings.
    brevlon::DestroyForms();
    return status;
}
