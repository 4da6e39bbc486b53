// Loading the program's modules.
#include "Modules.h"

#include "files/ExecutableDirectory.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QPluginLoader>

#include <filesystem>

namespace brevlon {

QObject* LoadModule(const char* fileName, const char* iid, std::string& error) {
    const std::filesystem::path folder = ExecutableDirectory();
    const std::filesystem::path places[] = {
        folder / fileName,
        folder.parent_path() / "lib" / "brevlon" / "modules" / fileName,
    };
    error.clear();
    const auto failed = [&error](const std::string& why) {
        error += (error.empty() ? "" : "; ") + why;
    };
    for (const auto& place : places) {
        QPluginLoader loader(QString::fromStdString(place.string()));
        // A module that lacks a function is refused as it loads, not when the function is
        // first called; a loaded module stays for the program's life.
        loader.setLoadHints(QLibrary::ResolveAllSymbolsHint | QLibrary::PreventUnloadHint);
        if (!loader.load()) {
            failed(loader.errorString().toStdString());
        } else if (loader.metaData().value("IID").toString() != QLatin1String(iid)) {
            failed(place.string() + ": not the module expected");
        } else if (QObject* plugin = loader.instance()) {
            error.clear();
            return plugin;
        } else {
            failed(loader.errorString().toStdString());
        }
    }
    return nullptr;
}

} // namespace brevlon
