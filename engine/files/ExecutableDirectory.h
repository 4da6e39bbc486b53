// Where the running program lives: every file the program uses is found beside it.
#pragma once

#include <filesystem>

namespace brevlon {

// The folder of the running executable. Falls back to the current folder when the system
// cannot say (no /proc).
std::filesystem::path ExecutableDirectory();

} // namespace brevlon
