// The main heap's next blocks in huge pages: where the system offers them, the blocks allocated
// afterwards lie in a range marked for them, and the heap works on as before.
#include "memory/HugePageHeap.h"

#include "files/ReadFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace brevlon {
namespace {

struct Range {
    std::uintptr_t Start = 0;
    std::uintptr_t End = 0;
    long HugeKb = 0; // of it in huge pages now
};

long Field(const std::string& line, const char* name) {
    return std::atol(line.c_str() + std::strlen(name));
}

// The mappings marked for huge pages ("THPeligible: 1"), from /proc/self/smaps.
std::vector<Range> HugePageRanges() {
    std::vector<Range> ranges;
    std::istringstream smaps(ReadKeptFile("/proc/self/smaps"));
    Range mapping;
    for (std::string line; std::getline(smaps, line);) {
        char dash = 0;
        std::istringstream head(line);
        Range next;
        if (head >> std::hex >> next.Start >> dash >> next.End && dash == '-') {
            mapping = next;
        } else if (line.rfind("AnonHugePages:", 0) == 0) {
            mapping.HugeKb = Field(line, "AnonHugePages:");
        } else if (line.rfind("THPeligible:", 0) == 0 && Field(line, "THPeligible:") == 1) {
            ranges.push_back(mapping);
        }
    }
    return ranges;
}

bool Inside(const std::vector<Range>& ranges, const void* block) {
    const auto at = reinterpret_cast<std::uintptr_t>(block);
    for (const Range& range : ranges) {
        if (range.Start <= at && at < range.End) {
            return true;
        }
    }
    return false;
}

bool HugePagesOffered() {
    const std::string modes = ReadKeptFile("/sys/kernel/mm/transparent_hugepage/enabled");
    return !modes.empty() && modes.find("[never]") == std::string::npos;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool OwnAllocator = true; // the sanitizer's, whose heap is not the system's
#else
constexpr bool OwnAllocator = false;
#endif

// A window's worth of small blocks and two large ones: 1.5 MiB in all, within the first huge
// page.
constexpr int BlockCount = 3000;
std::size_t BlockSize(int i) {
    return i % 1500 == 1499 ? 300 * 1024 : 64 + i % 500;
}

// What goes wrong in a process that backs its heap with huge pages, as bits of its exit code.
int HeapFaults() {
    int faults = 0;
    const bool backed = BackHeapWithHugePages();
    if (backed != (HugePagesOffered() && !OwnAllocator)) {
        faults |= 1;
    }
    // Each block filled, and read back at the end.
    std::vector<char*> blocks;
    for (int i = 0; i < BlockCount; ++i) {
        auto* block = static_cast<char*>(std::malloc(BlockSize(i)));
        std::memset(block, i % 251, BlockSize(i));
        blocks.push_back(block);
    }
    // Nearly all of them (a few take the place of blocks freed before), in at least one huge
    // page: a small page written in the range first would have kept huge ones out of it.
    const std::vector<Range> ranges = HugePageRanges();
    std::size_t inside = 0;
    for (const char* block : blocks) {
        inside += Inside(ranges, block) ? 1 : 0;
    }
    long hugeKb = 0;
    for (const Range& range : ranges) {
        hugeKb += range.HugeKb;
    }
    if (backed && (inside < blocks.size() * 9 / 10 || hugeKb < 2048)) {
        faults |= 2;
    }
    for (int i = 0; i < BlockCount; ++i) {
        if (blocks[i][0] != static_cast<char>(i % 251) ||
            blocks[i][BlockSize(i) - 1] != static_cast<char>(i % 251)) {
            faults |= 4;
        }
        std::free(blocks[i]);
    }
    if (BackHeapWithHugePages()) { // once in a process
        faults |= 8;
    }
    return faults;
}

TEST(HugePageHeap, LaterBlocksComeFromHugePages) {
    // In a process of its own: the heap stays changed for the rest of the process's life.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(HeapFaults()), testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace brevlon
