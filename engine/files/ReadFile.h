// Reading a whole file that someone else may have put there: only a regular file, and only up
// to a size, so that a link to /dev/zero, a FIFO or a huge file can neither grow memory nor hang.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace brevlon {

// The file cannot be read as asked: the reason, naming the file.
class ReadFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file someone else may have put there, read piece by piece: only a regular file, and only up
// to a size. Raises ReadFileError ("<file>: not a regular file", "<file>: larger than 64 MiB",
// or the system's reason) when it is opened and as it is read.
class RegularFileReader {
public:
    RegularFileReader(const std::filesystem::path& file, std::size_t limit);
    RegularFileReader(const RegularFileReader&) = delete;
    RegularFileReader& operator=(const RegularFileReader&) = delete;

    // The size the file had when opened.
    std::size_t Size() const { return size_; }
    // The next piece of the file (at most 64 KiB), valid until the next call; empty at its end.
    std::string_view Next();

private:
    [[noreturn]] void Fail(const std::string& reason) const;

    std::filesystem::path file_;
    std::size_t limit_;
    std::size_t size_ = 0;
    std::size_t read_ = 0;
    struct Descriptor {
        int Value = -1;
        Descriptor() = default;
        Descriptor(const Descriptor&) = delete;
        Descriptor& operator=(const Descriptor&) = delete;
        ~Descriptor();
    } fd_;
    std::unique_ptr<char[]> buffer_;
    std::size_t bufferSize_ = 0;
};

// The whole of `file`, which must be a regular file of at most `limit` bytes; raises
// ReadFileError otherwise ("<file>: not a regular file", "<file>: larger than 64 MiB", or the
// system's reason).
std::string ReadRegularFile(const std::filesystem::path& file, std::size_t limit);

// The whole of a file the program keeps for itself (its settings, its records): as
// ReadRegularFile without a limit, where a file that is missing, a folder or unreadable reads as
// empty.
std::string ReadKeptFile(const std::filesystem::path& file);

} // namespace brevlon
