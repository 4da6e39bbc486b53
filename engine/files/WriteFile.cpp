#include "files/WriteFile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>
#include <utility>

namespace brevlon {

namespace {

constexpr mode_t FileMode = 0666; // less the user's umask, as for any new file

// Whether linkat may name an open file by its descriptor alone; kernels before 6.10 allow it
// only to privileged processes. Learnt on the first refusal.
std::atomic<bool> emptyPathLinks{true};

// Whether a nameless file can always be given a name here: through /proc's link to the open
// file, which every kernel with nameless files allows. Without /proc, files are written under
// their temporary names from the start.
bool NamelessFilesCanBeNamed() {
    static const bool usable = ::access("/proc/self/fd", X_OK) == 0;
    return usable;
}

// Gives the nameless file `fd` the name `path`; errno set when it cannot.
bool LinkOpenFile(int fd, const char* path) {
    if (emptyPathLinks.load(std::memory_order_relaxed)) {
        if (::linkat(fd, "", AT_FDCWD, path, AT_EMPTY_PATH) == 0) {
            return true;
        }
        if (errno != ENOENT && errno != EPERM) {
            return false;
        }
        emptyPathLinks.store(false, std::memory_order_relaxed);
    }
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    return ::linkat(AT_FDCWD, self, AT_FDCWD, path, AT_SYMLINK_FOLLOW) == 0;
}

} // namespace

WholeFileWriter::WholeFileWriter(std::filesystem::path file, Replace replace)
    : file_(std::move(file))
    , temp_(file_.string() + ".part")
    , replace_(replace) {}

WholeFileWriter::~WholeFileWriter() {
    Abandon();
}

void WholeFileWriter::Abandon() {
    if (fd_ < 0) {
        return;
    }
    ::close(fd_);
    fd_ = -1;
    if (!nameless_) {
        ::unlink(temp_.c_str());
    }
}

void WholeFileWriter::Fail(const char* what, int error) {
    Abandon();
    throw std::runtime_error(std::string(what) + " \"" + file_.string() +
                             "\": " + std::strerror(error));
}

void WholeFileWriter::Open() {
    if (fd_ >= 0) {
        return;
    }
    std::filesystem::path folder = file_.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    if (NamelessFilesCanBeNamed()) {
        fd_ = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, FileMode);
        nameless_ = fd_ >= 0;
    } else {
        errno = EOPNOTSUPP;
    }
    // File systems without nameless files say so in one of these ways.
    if (fd_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, FileMode);
    }
    if (fd_ < 0) {
        Fail("Cannot create file", errno);
    }
}

void WholeFileWriter::Write(std::string_view bytes) {
    Open();
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            Fail("Cannot write file", n == 0 ? ENOSPC : errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void WholeFileWriter::LinkSecond(const char* named) {
    if (second_.empty()) {
        return;
    }
    ::unlink(second_.c_str());
    if (named != nullptr) {
        ::link(named, second_.c_str());
    } else {
        LinkOpenFile(fd_, second_.c_str());
    }
}

void WholeFileWriter::Commit() {
    Open();
    if (nameless_) {
        if (LinkOpenFile(fd_, file_.c_str())) {
            LinkSecond(nullptr);
            ::close(std::exchange(fd_, -1));
            return;
        }
        if (errno != EEXIST) {
            Fail("Cannot write file", errno);
        }
        if (replace_ == Replace::Unlinking) {
            // A folder under the name stays, and so does the error.
            if (::unlink(file_.c_str()) != 0 || !LinkOpenFile(fd_, file_.c_str())) {
                Fail("Cannot write file", errno);
            }
            LinkSecond(nullptr);
            ::close(std::exchange(fd_, -1));
            return;
        }
        // The file goes in under its temporary name (a killed run's left there goes) and is
        // renamed over the earlier one.
        if (!LinkOpenFile(fd_, temp_.c_str()) && (errno != EEXIST || ::unlink(temp_.c_str()) != 0 ||
                                                  !LinkOpenFile(fd_, temp_.c_str()))) {
            Fail("Cannot write file", errno);
        }
        nameless_ = false;
    }
    const int fd = std::exchange(fd_, -1);
    const bool closed = ::close(fd) == 0;
    if (closed) {
        LinkSecond(temp_.c_str());
    }
    if (!closed || ::rename(temp_.c_str(), file_.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp_.c_str());
        if (!second_.empty()) {
            ::unlink(second_.c_str());
        }
        throw std::runtime_error("Cannot write file \"" + file_.string() +
                                 "\": " + std::strerror(error));
    }
}

void WriteWholeFile(const std::filesystem::path& file, const std::string& text) {
    WholeFileWriter out(file);
    out.Write(text);
    out.Commit();
}

} // namespace brevlon
