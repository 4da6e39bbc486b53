// Reading a whole file that someone else may have put there: only a regular file, and only up
// to a size, so that a link to /dev/zero, a FIFO or a huge file can neither grow memory nor hang.
#pragma once

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace brevlon {

// The file cannot be read as asked: the reason, naming the file.
class ReadFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The whole of `file`, which must be a regular file of at most `limit` bytes; raises
// ReadFileError otherwise ("<file>: not a regular file", "<file>: larger than 64 MiB", or the
// system's reason).
std::string ReadRegularFile(const std::filesystem::path& file, std::size_t limit);

} // namespace brevlon
