// Parts of the program kept in modules of their own (Qt plugins), loaded when first needed, so
// that their libraries cost nothing at start-up.
#pragma once

#include <QObject>

#include <string>

namespace brevlon {

// Loads the module `fileName` from beside the program, or from lib/brevlon/modules/ beside the
// bin/ of an installed program, and returns its plugin's root object, which has the interface
// `iid`; null, with every place's reason in `error`, when no place holds such a module.
QObject* LoadModule(const char* fileName, const char* iid, std::string& error);

// The plugin of the module `fileName` as the interface `Kit` it declares, loaded once; later
// calls give the same object, or the same failure. Null, with the reason in `error`, when it
// cannot be loaded or is not such a module.
template <typename Kit>
Kit* LoadKit(const char* fileName, std::string* error) {
    static Kit* kit = nullptr;
    static std::string failure;
    if (kit == nullptr && failure.empty()) {
        QObject* plugin = LoadModule(fileName, qobject_interface_iid<Kit*>(), failure);
        kit = qobject_cast<Kit*>(plugin);
    }
    if (kit == nullptr && error != nullptr) {
        *error = failure;
    }
    return kit;
}

} // namespace brevlon
