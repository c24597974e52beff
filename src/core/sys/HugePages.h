#pragma once
// The first touch of every small (4 KiB) page of fresh memory costs some
// 10-20 us on the virtual machines we run on: the values of a 100 MB file
// took three times as long to touch as the whole file takes to read. A huge
// page is one touch for 2 MiB, so memory that is filled at once is offered
// huge pages before anything is written to it.
#include <cstddef>

constexpr std::size_t kHugePageSize = std::size_t{2} << 20;

// Asks for huge pages behind the whole huge pages inside [begin, end). A
// hint: the system may refuse it, and nothing changes but the speed.
void AdviseHugePages(const void* begin, const void* end);

// Maps every whole small page inside [begin, end) in one call, before
// anything is written to it, instead of one trap for each first touch. A
// hint: nothing changes but the speed.
void PrefaultPages(const void* begin, const void* end);

// At least `bytes` (one byte for 0) of uninitialised memory, in whole huge
// pages when it is that large; released with std::free. Throws
// std::bad_alloc.
void* AllocateHugePageBacked(std::size_t bytes);
