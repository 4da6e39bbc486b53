// Finding the running executable's folder through /proc.
#include "files/ExecutableDirectory.h"

#include <system_error>

namespace brevlon {

std::filesystem::path ExecutableDirectory() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) {
        return std::filesystem::current_path();
    }
    return exe.parent_path();
}

} // namespace brevlon
