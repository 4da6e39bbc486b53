// Loading the browsers' module.
#include "Browsers.h"

#include "files/ExecutableDirectory.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QOpenGLContext>

#include <dlfcn.h>

// Qt's own setter of the context that every GL context shares with (exported by Qt GUI).
void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace brevlon {

namespace {

QOpenGLContext* shareContext = nullptr;

void DeleteShareContext() {
    qt_gl_set_global_share_context(nullptr);
    delete shareContext;
    shareContext = nullptr;
}

} // namespace

void PrepareBrowsers() {
    QLoggingCategory::setFilterRules("qt.webenginecontext.info=false");
    // A web view in a window that was made for plain drawing makes Qt destroy that window and
    // make it anew for GL composition: the user would see the main window vanish and return as
    // the browsers load, and whatever held it (a screen reader, a script) would lose it. So the
    // windows are composed through GL from the start; they still paint before the browsers
    // load.
    if (!qEnvironmentVariableIsSet("QT_WIDGETS_RHI")) {
        qputenv("QT_WIDGETS_RHI", "1");
    }
    // Qt reads the attribute as the application starts; finding a share context there, it
    // leaves its creation to the module.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (shareContext == nullptr) {
        shareContext = new QOpenGLContext;
        qt_gl_set_global_share_context(shareContext);
        qAddPostRoutine(DeleteShareContext);
    }
}

ResultViewer* Formresults = nullptr;

BrowserKit* LoadBrowserKit(std::string* error) {
    static BrowserKit* kit = nullptr;
    static std::string failure;
    if (kit == nullptr && failure.empty()) {
        const std::filesystem::path folder = ExecutableDirectory();
        const std::filesystem::path places[] = {
            folder / "libbrevlon-browsers.so",
            folder.parent_path() / "lib" / "brevlon" / "modules" / "libbrevlon-browsers.so",
        };
        std::string reasons;
        for (const auto& place : places) {
            void* module = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (module == nullptr) {
                reasons += (reasons.empty() ? "" : "; ") + std::string(dlerror());
                continue;
            }
            using Entry = BrowserKit* (*)();
            if (auto entry = reinterpret_cast<Entry>(dlsym(module, "BrevlonBrowserKit"))) {
                kit = entry();
                break;
            }
            reasons +=
                (reasons.empty() ? "" : "; ") + place.string() + ": not the browsers' module";
        }
        if (kit == nullptr) {
            failure = reasons;
        }
    }
    if (kit == nullptr && error != nullptr) {
        *error = failure;
    }
    return kit;
}

} // namespace brevlon
