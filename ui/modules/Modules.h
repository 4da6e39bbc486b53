// Parts of the program kept in modules of their own, loaded when first needed, so that their
// libraries cost nothing at start-up.
#pragma once

#include <string>

namespace brevlon {

// Loads the module `fileName` from beside the program, or from lib/brevlon/modules/ beside the
// bin/ of an installed program, and finds its function `entry`. Returns that function's
// address, for the caller to call as what it knows it to be; null, with every place's reason in
// `error`, when no place holds such a module.
void* LoadModule(const char* fileName, const char* entry, std::string& error);

// What the module `fileName` makes through its function `entry` (which takes nothing and
// returns a Kit*), loaded once; later calls give the same object, or the same failure. Null,
// with the reason in `error`, when it cannot be loaded.
template <typename Kit>
Kit* LoadKit(const char* fileName, const char* entry, std::string* error) {
    static Kit* kit = nullptr;
    static std::string failure;
    if (kit == nullptr && failure.empty()) {
        if (void* function = LoadModule(fileName, entry, failure)) {
            kit = reinterpret_cast<Kit* (*)()>(function)();
        }
    }
    if (kit == nullptr && error != nullptr) {
        *error = failure;
    }
    return kit;
}

} // namespace brevlon
