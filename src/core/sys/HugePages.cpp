#include "sys/HugePages.h"

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>

#include <sys/mman.h>

void AdviseHugePages(const void* begin, const void* end)
{
#if defined(MADV_HUGEPAGE)
    const auto first = reinterpret_cast<std::uintptr_t>(begin);
    const auto last = reinterpret_cast<std::uintptr_t>(end);
    const std::uintptr_t from = (first + kHugePageSize - 1) / kHugePageSize * kHugePageSize;
    const std::uintptr_t to = last / kHugePageSize * kHugePageSize;
    if (from < to)
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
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
        const std::size_t rounded = (bytes + kHugePageSize - 1) / kHugePageSize * kHugePageSize;
        memory = std::aligned_alloc(kHugePageSize, rounded);
        if (memory != nullptr)
            AdviseHugePages(memory, static_cast<char*>(memory) + rounded);
    } else {
        memory = std::malloc(bytes == 0 ? 1 : bytes);
    }
    if (memory == nullptr)
        throw std::bad_alloc();
    return memory;
}
