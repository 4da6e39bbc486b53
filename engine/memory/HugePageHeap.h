// The program's own heap in transparent huge pages from here on.
#pragma once

namespace brevlon {

// Makes the main heap's next blocks come from memory the system backs with transparent huge
// pages, where it offers them: one page fault then brings 2 MiB instead of 4 KiB. A window's
// construction writes about a megabyte of fresh heap in small blocks, and where page faults are
// dear (a virtual machine that traps each one) they are a large part of the start.
//
// Call it once, early in `main` and before any other thread starts. The heap's free top is
// taken up to the next 2 MiB boundary by a block that is kept and never written (address space,
// no memory), the heap is grown 8 MiB past it, and that range is marked for huge pages.
// Afterwards blocks below 4 MiB come from the heap, the heap grows in steps of 128 KiB as usual
// and gives memory back once 16 MiB at its top are free; the allocator no longer moves these
// thresholds by itself.
//
// Returns whether the range was marked. Nothing changes where huge pages are "never" given, or
// when the allocator is not the system's (a sanitizer's, for one).
bool BackHeapWithHugePages();

} // namespace brevlon
