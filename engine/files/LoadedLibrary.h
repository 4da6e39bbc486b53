// A system library loaded by name when the program first needs it, not as the program starts,
// and the functions it is used for.
#pragma once

#include <dlfcn.h>
#include <string>

namespace brevlon {

class LoadedLibrary {
public:
    // Loads `name` (a versioned name such as "libcurl.so.4"); it stays loaded for the program's
    // life, as the functions found in it are kept.
    explicit LoadedLibrary(const char* name)
        : handle_(::dlopen(name, RTLD_NOW | RTLD_LOCAL)) {
        if (handle_ == nullptr) {
            const char* why = ::dlerror();
            error_ = why != nullptr ? why : std::string(name) + " cannot be loaded";
        }
    }

    bool Loaded() const { return handle_ != nullptr; }
    // Why the library could not be loaded; empty when it was.
    const std::string& Error() const { return error_; }

    // The library's function `name`, or null.
    void* Symbol(const char* name) const {
        return handle_ != nullptr ? ::dlsym(handle_, name) : nullptr;
    }

    // Sets `function` to the library's function `name` (null when it has none).
    template <typename Function>
    void Find(Function*& function, const char* name) {
        function = reinterpret_cast<Function*>(Symbol(name));
        missing_ = missing_ || function == nullptr;
    }
    // Whether the library was loaded and had every function asked for with Find.
    bool FoundAll() const { return Loaded() && !missing_; }

private:
    void* handle_;
    std::string error_;
    bool missing_ = false;
};

} // namespace brevlon
