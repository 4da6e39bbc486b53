// Bounded reading of regular files.
#include "files/ReadFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace brevlon {

namespace {

std::string SizeText(std::size_t bytes) {
    return bytes % (1024 * 1024) == 0 ? std::to_string(bytes / (1024 * 1024)) + " MiB"
                                      : std::to_string(bytes) + " bytes";
}

} // namespace

RegularFileReader::RegularFileReader(const std::filesystem::path& file, std::size_t limit)
    : file_(file)
    , limit_(limit) {
    // Opened without waiting, so that a FIFO does not hold the program; then checked.
    fd_.Value = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_.Value < 0) {
        Fail(std::strerror(errno));
    }
    struct stat info {};
    if (::fstat(fd_.Value, &info) != 0) {
        Fail(std::strerror(errno));
    }
    if (!S_ISREG(info.st_mode)) {
        Fail("not a regular file");
    }
    size_ = static_cast<std::size_t>(info.st_size);
    if (size_ > limit_) {
        Fail("larger than " + SizeText(limit_));
    }
    // Pieces of 64 KiB at most; a small file in one piece, the read after it finding its end.
    // Not cleared: only what was read is handed out.
    bufferSize_ = std::clamp<std::size_t>(size_ + 1, 4 * 1024, 64 * 1024);
    buffer_.reset(new char[bufferSize_]);
}

RegularFileReader::Descriptor::~Descriptor() {
    if (Value >= 0) {
        ::close(Value);
    }
}

void RegularFileReader::Fail(const std::string& reason) const {
    throw ReadFileError(file_.string() + ": " + reason);
}

std::string_view RegularFileReader::Next() {
    for (;;) {
        const ssize_t n = ::read(fd_.Value, buffer_.get(), bufferSize_);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            Fail(std::strerror(errno));
        }
        read_ += static_cast<std::size_t>(n);
        if (read_ > limit_) { // it grew while being read
            Fail("larger than " + SizeText(limit_));
        }
        return {buffer_.get(), static_cast<std::size_t>(n)};
    }
}

std::string ReadRegularFile(const std::filesystem::path& file, std::size_t limit) {
    RegularFileReader reader(file, limit);
    std::string text;
    text.reserve(reader.Size()); // one allocation for a whole file
    for (std::string_view piece = reader.Next(); !piece.empty(); piece = reader.Next()) {
        text.append(piece);
    }
    return text;
}

std::string ReadKeptFile(const std::filesystem::path& file) {
    // No file there is the usual case (no settings or checks yet): told without an exception,
    // which costs the program's first one a look through every library's unwinding tables.
    std::error_code missing;
    if (!std::filesystem::is_regular_file(file, missing)) {
        return {};
    }
    try {
        return ReadRegularFile(file, std::numeric_limits<std::size_t>::max());
    } catch (const ReadFileError&) {
        return {};
    }
}

} // namespace brevlon
