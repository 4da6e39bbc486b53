// Taking turns at a file that is read, changed and written back whole: an advisory lock on a
// lock file beside it, so that two programs (or two threads of one) never both read the old
// file and each write back only their own change.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace brevlon {

// The lock file of `file`: "<file>.lock" beside the file itself (beside a link's target, so
// that every name of one file shares one lock).
std::filesystem::path LockFileOf(const std::filesystem::path& file);

// Holds the lock on `file` while it lives. Within one process the same thread may take it
// again (the inner hold is part of the outer); another thread waits as another process does.
class FileLock {
public:
    static constexpr std::chrono::milliseconds DefaultWait{20000};

    // Waits up to `wait` for the lock. Raises std::runtime_error "<file> is busy: another
    // Brevlon is changing it; try again when it is done" when it is still held then, or a
    // reason naming the lock file when that cannot be made.
    explicit FileLock(const std::filesystem::path& file,
                      std::chrono::milliseconds wait = DefaultWait);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // The lock when it is free at once; nothing when someone holds it.
    static std::optional<FileLock> TryTake(const std::filesystem::path& file);

    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&&) = delete;

private:
    FileLock() = default;
    bool Take(const std::filesystem::path& file, std::chrono::milliseconds wait);

    std::string key_; // the lock file's name; empty once moved from
};

} // namespace brevlon
