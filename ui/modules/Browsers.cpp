// Loading the browsers' module.
#include "Browsers.h"

#include "Modules.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QOpenGLContext>

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <unistd.h>

// Qt's own setter of the context that every GL context shares with (exported by Qt GUI).
void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace brevlon {

ResultViewer* Formresults = nullptr;

namespace {

QOpenGLContext* shareContext = nullptr;
// No graphics device: the windows and the browsers draw in software, and the share context is
// never created.
bool softwareOnly = false;

void DeleteShareContext() {
    qt_gl_set_global_share_context(nullptr);
    delete shareContext;
    shareContext = nullptr;
}

// True when there is no graphics device to draw with (no DRI render node, or Mesa told to draw
// in software): GL would be drawn by the processor, and composing the windows through it would
// cost more than the rest of the start-up together.
bool SoftwareGraphicsOnly() {
    if (qEnvironmentVariableIntValue("LIBGL_ALWAYS_SOFTWARE") != 0) {
        return true;
    }
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
        if (entry.path().filename().string().starts_with("renderD")) {
            return false;
        }
    }
    return true;
}

} // namespace

void PrepareBrowsers() {
    // The web engine refuses to start as root with its sandbox on, and takes the program down
    // with it: there it runs without, and the terminal says so.
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        std::fprintf(stderr,
                     "brevlon: started as root: the embedded browsers run without their sandbox "
                     "(QTWEBENGINE_DISABLE_SANDBOX=1). Start Brevlon as your own user to keep "
                     "it.\n");
    }
    // Without a graphics device the browsers draw in software, as the windows do: then neither
    // needs GL, a web view added later does not make Qt re-create the window either, and the
    // window paints as fast as a plain one. A choice made in the environment stands.
    if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND") &&
        !qEnvironmentVariableIsSet("QT_WIDGETS_RHI") && SoftwareGraphicsOnly()) {
        qputenv("QT_QUICK_BACKEND", "software");
        softwareOnly = true;
    }
    // Qt reads the attribute as the application starts; finding a share context there, it
    // leaves its creation to the program. The web engine looks for both when it loads after
    // the application started, and says so on the terminal when they are missing, also when it
    // will draw in software and never use the context.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (shareContext == nullptr) {
        shareContext = new QOpenGLContext;
        qt_gl_set_global_share_context(shareContext);
        qAddPostRoutine(DeleteShareContext);
    }
}

void PrepareWindowsForBrowsers() {
    // A web view in a window that was made for plain drawing makes Qt destroy that window and
    // make it anew for GL composition: the user would see the main window vanish and return as
    // the browsers load, and whatever held it (a screen reader, a script) would lose it. Where
    // there is GL, the windows are composed through it from the start (Qt reads the variable
    // when it makes the first window); they still paint before the browsers load. Without GL
    // they draw as before, and the engine draws in software.
    if (shareContext == nullptr || softwareOnly || qEnvironmentVariableIsSet("QT_WIDGETS_RHI")) {
        return;
    }
    shareContext->setScreen(QGuiApplication::primaryScreen());
    if (shareContext->create()) {
        qputenv("QT_WIDGETS_RHI", "1");
    }
}

BrowserKit* LoadBrowserKit(std::string* error) {
    // The web engine tells on the terminal how it set itself up as it loads. The rule is set
    // once, before the module's first load: not as the program starts, where Qt's rules would
    // be read twice before the window shows, nor again at each later call.
    [[maybe_unused]] static const bool quiet = [] {
        QLoggingCategory::setFilterRules("qt.webenginecontext.info=false");
        return true;
    }();
    return LoadKit<BrowserKit>("libbrevlon-browsers.so", error);
}

} // namespace brevlon
