// Loading the program's modules.
#include "Modules.h"

#include "files/ExecutableDirectory.h"

#include <dlfcn.h>
#include <filesystem>

namespace brevlon {

void* LoadModule(const char* fileName, const char* entry, std::string& error) {
    const std::filesystem::path folder = ExecutableDirectory();
    const std::filesystem::path places[] = {
        folder / fileName,
        folder.parent_path() / "lib" / "brevlon" / "modules" / fileName,
    };
    error.clear();
    for (const auto& place : places) {
        void* module = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            error += (error.empty() ? "" : "; ") + std::string(dlerror());
            continue;
        }
        if (void* function = dlsym(module, entry)) {
            error.clear();
            return function;
        }
        error += (error.empty() ? "" : "; ") + place.string() + ": not the module expected";
    }
    return nullptr;
}

} // namespace brevlon
