/*
 * Allocates memory aligned to huge pages when it spans at least one, so AdviseHugePages covers all
 * of it, and rounds ranges to whole pages before madvise; without these madvise flags the hints do
 * nothing.
 */
#include "sys/HugePages.h"

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// Gives `advice` for the whole pages of `page` bytes inside [begin, end).
void AdviseWholePages(const void* begin, const void* end, std::uintptr_t page, int advice)
{
    // Begin rounds up and end down, so partial edge pages get no advice: page 4096, begin 5000
    // gives from 8192.
    const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(begin) + page - 1) / page * page;
    const std::uintptr_t to = reinterpret_cast<std::uintptr_t>(end) / page * page;
    if (from < to)
        ::madvise(reinterpret_cast<void*>(from), to - from, advice);
}

}  // namespace

void AdviseHugePages(const void* begin, const void* end)
{
#if defined(MADV_HUGEPAGE)
    AdviseWholePages(begin, end, kHugePageSize, MADV_HUGEPAGE);
#else
    (void)begin;
    (void)end;
#endif
}

void PrefaultPages(const void* begin, const void* end)
{
#if defined(MADV_POPULATE_WRITE)
    AdviseWholePages(begin, end, static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE)), MADV_POPULATE_WRITE);
#else
    (void)begin;
    (void)end;
#endif
}

void* AllocateHugePageBacked(std::size_t bytes)
{
    void* memory = nullptr;
    if (bytes >= kHugePageSize) {
        if (bytes > std::numeric_limits<std::size_t>::max() - kHugePageSize)
            throw std::bad_alloc();
        // aligned_alloc needs a size that is a multiple of the alignment: 3 MiB becomes 4 MiB.
        const std::size_t rounded = (bytes + kHugePageSize - 1) / kHugePageSize * kHugePageSize;
        memory = std::aligned_alloc(kHugePageSize, rounded);
        if (memory != nullptr)
            AdviseHugePages(memory, static_cast<char*>(memory) + rounded);
    } else {
        // malloc(0) may return null, which the check below would treat as failure.
        memory = std::malloc(bytes == 0 ? 1 : bytes);
    }
    if (memory == nullptr)
        throw std::bad_alloc();
    return memory;
}
