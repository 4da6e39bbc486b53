// Loading the browsers' module.
#include "Browsers.h"

#include "files/ExecutableDirectory.h"

#include <dlfcn.h>

namespace brevlon {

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
