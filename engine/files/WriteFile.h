// Writing a file whole: under a temporary name beside it, renamed into place, so that a reader
// sees the old file or the new one, never a part.
#pragma once

#include <filesystem>
#include <string>

namespace brevlon {

// Writes `text` to `file` whole. Raises std::runtime_error naming the file when it cannot be
// written; the temporary file is removed then and `file` left as it was.
void WriteWholeFile(const std::filesystem::path& file, const std::string& text);

} // namespace brevlon
