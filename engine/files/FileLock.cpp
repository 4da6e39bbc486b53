#include "files/FileLock.h"

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <stdexcept>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace brevlon {

namespace {

// The locks this process holds, by lock file: a flock belongs to an open file, so a second open
// of the same lock file in this process would wait for the first for ever.
struct Held {
    // Owner may take the lock again; Depth counts its nested holds; Fd is the open lock file,
    // whose close ends the flock.
    std::thread::id Owner;
    int Depth = 0;
    int Fd = -1;
};
std::mutex heldMutex;
std::condition_variable heldFreed;
std::map<std::string, Held> held;

} // namespace

std::filesystem::path LockFileOf(const std::filesystem::path& file) {
    std::error_code ec;
    // Links in the existing part of the path are resolved; when that fails the name as given is
    // used.
    std::filesystem::path target = std::filesystem::weakly_canonical(file, ec);
    if (ec) {
        target = file;
    }
    // Appended to the whole name, not replacing an extension: "/data/sites.ini" becomes
    // "/data/sites.ini.lock".
    target += ".lock";
    return target;
}

FileLock::FileLock(const std::filesystem::path& file, std::chrono::milliseconds wait) {
    if (!Take(file, wait)) {
        throw std::runtime_error(file.string() +
                                 " is busy: another Brevlon is changing it; try again when it "
                                 "is done");
    }
}

FileLock::FileLock(FileLock&& other) noexcept
    : key_(std::move(other.key_)) {
    // With key_ empty, the moved-from lock's destructor returns at once and the hold passes to the
    // new object alone.
    other.key_.clear();
}

std::optional<FileLock> FileLock::TryTake(const std::filesystem::path& file) {
    FileLock lock;
    // A zero wait puts the deadline at now, so the wait below only tests once whether another
    // thread holds it, and flock is tried once.
    if (!lock.Take(file, std::chrono::milliseconds(0))) {
        return std::nullopt;
    }
    return std::optional<FileLock>(std::move(lock));
}

bool FileLock::Take(const std::filesystem::path& file, std::chrono::milliseconds wait) {
    const std::string key = LockFileOf(file).string();
    const auto deadline = std::chrono::steady_clock::now() + wait;
    std::unique_lock guard(heldMutex);
    if (auto mine = held.find(key);
        mine != held.end() && mine->second.Owner == std::this_thread::get_id()) {
        ++mine->second.Depth;
        key_ = key;
        return true;
    }
    // Another thread of this process holds it: wait until its entry is erased, the predicate being
    // checked again after each wake.
    if (!heldFreed.wait_until(guard, deadline, [&] { return !held.contains(key); })) {
        return false;
    }
    const int fd = ::open(key.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        throw std::runtime_error("Cannot lock " + file.string() + ": cannot open " + key + ": " +
                                 std::strerror(errno));
    }
    // Entered before flock is tried, so other threads of this process wait on the table rather
    // than on flock; the mutex is then let go so that polling does not hold up locks on other
    // files.
    held[key] = {std::this_thread::get_id(), 1, fd};
    guard.unlock();
    // Another process's hold: asked again every few milliseconds until the deadline.
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            key_ = key;
            return true;
        }
        const int error = errno;
        // EWOULDBLOCK means another process holds it and EINTR is retried; any other error, or the
        // deadline, undoes the entry and closes the file before failing.
        if ((error != EWOULDBLOCK && error != EINTR) ||
            std::chrono::steady_clock::now() >= deadline) {
            guard.lock();
            held.erase(key);
            ::close(fd);
            heldFreed.notify_all();
            if (error != EWOULDBLOCK && error != EINTR) {
                throw std::runtime_error("Cannot lock " + file.string() + ": " +
                                         std::strerror(error));
            }
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

FileLock::~FileLock() {
    if (key_.empty()) {
        return;
    }
    const std::lock_guard guard(heldMutex);
    const auto mine = held.find(key_);
    // Inner holds only lower the depth; the outermost hold's end releases the lock.
    if (mine == held.end() || --mine->second.Depth > 0) {
        return;
    }
    ::close(mine->second.Fd); // ends the flock
    held.erase(mine);
    // Wakes threads waiting in Take for this key to leave the table.
    heldFreed.notify_all();
}

} // namespace brevlon
