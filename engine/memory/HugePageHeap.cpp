// The main heap's next blocks in transparent huge pages.
#include "memory/HugePageHeap.h"

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <malloc.h>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>

namespace brevlon {

namespace {

constexpr std::uintptr_t HugePage = std::uintptr_t{2} << 20;
constexpr int Room = 8 << 20;           // marked for huge pages past the boundary
constexpr int LargeBlock = 4 << 20;     // blocks from this size on are mapped apart
constexpr int UsualGrowth = 128 * 1024; // the allocator's own step
// A block of n bytes takes n and its 8-byte size field, rounded up to 16, from the top.
constexpr std::uintptr_t SizeField = 8;
constexpr std::uintptr_t LeastBlock = 64;

// The block that takes the heap's top to the boundary: kept, so it is never reused.
void* boundaryBlock = nullptr;

bool HugePagesOffered() {
    // "always [madvise] never": the bracketed mode is the one in force. A few bytes, read
    // before anything is allocated.
    const int fd = ::open("/sys/kernel/mm/transparent_hugepage/enabled", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    char modes[128] = {};
    const ssize_t n = ::read(fd, modes, sizeof modes - 1);
    ::close(fd);
    return n > 0 && std::string_view(modes, static_cast<std::size_t>(n)).find("[never]") ==
                        std::string_view::npos;
}

std::uintptr_t HeapEnd() {
    return reinterpret_cast<std::uintptr_t>(sbrk(0));
}

std::uintptr_t HugePageAbove(std::uintptr_t address) {
    return (address + HugePage - 1) & ~(HugePage - 1);
}

} // namespace

bool BackHeapWithHugePages() {
    if (boundaryBlock != nullptr || !HugePagesOffered()) {
        return false;
    }
    // The heap's free top runs from `top` to the heap's end. A sanitizer's allocator reports
    // none.
    const std::uintptr_t end = HeapEnd();
    const std::size_t topSize = mallinfo2().keepcost;
    if (topSize == 0 || topSize > end) {
        return false;
    }
    const std::uintptr_t top = end - topSize;
    // The block ends a page below the boundary: the allocator writes the next block's header
    // where it ends, and a range already holding a small page is given small pages.
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    // The boundary lies past the heap's end, so that the block makes the heap grow.
    std::uintptr_t boundary = HugePageAbove(top + page + LeastBlock);
    if (boundary <= end + page + LeastBlock) {
        boundary = HugePageAbove(end + page + LeastBlock);
    }
    // The block comes from the top whatever its size, not from a mapping of its own, and the
    // heap grows by `Room` past it. Its top is given back to the system only once twice that is
    // free, so not as soon as the first block there is freed; later growth goes back to the
    // usual step.
    mallopt(M_MMAP_THRESHOLD, LargeBlock);
    mallopt(M_TRIM_THRESHOLD, 2 * Room);
    mallopt(M_TOP_PAD, Room);
    boundaryBlock = std::malloc(boundary - page - top - SizeField);
    mallopt(M_TOP_PAD, UsualGrowth);
    const std::uintptr_t last = HeapEnd() & ~(HugePage - 1);
    if (boundaryBlock == nullptr || last <= boundary ||
        madvise(reinterpret_cast<void*>(boundary), last - boundary, MADV_HUGEPAGE) != 0) {
        std::free(boundaryBlock);
        boundaryBlock = nullptr;
        return false;
    }
    return true;
}

} // namespace brevlon
