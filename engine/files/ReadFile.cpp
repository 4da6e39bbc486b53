// Bounded reading of regular files.
#include "files/ReadFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brevlon {

namespace {

std::string Size(std::size_t bytes) {
    return bytes % (1024 * 1024) == 0 ? std::to_string(bytes / (1024 * 1024)) + " MiB"
                                      : std::to_string(bytes) + " bytes";
}

} // namespace

std::string ReadRegularFile(const std::filesystem::path& file, std::size_t limit) {
    const auto fail = [&file](const std::string& reason) {
        throw ReadFileError(file.string() + ": " + reason);
    };
    // Opened without waiting, so that a FIFO does not hold the program; then checked.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        fail(std::strerror(errno));
    }
    struct Closer {
        int Fd;
        ~Closer() { ::close(Fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        fail(std::strerror(errno));
    }
    if (!S_ISREG(info.st_mode)) {
        fail("not a regular file");
    }
    if (static_cast<std::size_t>(info.st_size) > limit) {
        fail("larger than " + Size(limit));
    }
    std::string text;
    text.reserve(static_cast<std::size_t>(info.st_size)); // one allocation for a whole file
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            fail(std::strerror(errno));
        }
        if (n == 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
        if (text.size() > limit) { // it grew while being read
            fail("larger than " + Size(limit));
        }
    }
    return text;
}

} // namespace brevlon
