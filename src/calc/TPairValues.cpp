/*
 * Allocates a zeroed array of count long doubles, owned by values and released with free. Arrays
 * of 2 MiB or more are aligned to 2 MiB, rounded up to whole 2 MiB pages and advised for huge
 * pages.
 */
#include "calc/TPairValues.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace {

constexpr std::size_t HugePage = std::size_t{2} << 20;

}  // namespace

void TPairValues::TRelease::operator()(long double* p) const
{
    std::free(p);
}

TPairValues::TPairValues(std::size_t count) : count(count)
{
    // The bound keeps count * sizeof(long double), and the later rounding up by HugePage, from
    // overflowing size_t. Too large a count throws bad_alloc, as a failed allocation does.
    if (count > std::numeric_limits<std::size_t>::max() / sizeof(long double) - HugePage)
        throw std::bad_alloc();
    const std::size_t bytes = count * sizeof(long double);
    void* memory = nullptr;
    if (bytes >= HugePage) {
        // aligned_alloc wants a size that is a multiple of the alignment; for example, 3 MiB
        // rounds up to 4 MiB.
        const std::size_t rounded = (bytes + HugePage - 1) / HugePage * HugePage;
        memory = std::aligned_alloc(HugePage, rounded);
        if (memory)
            madvise(memory, rounded, MADV_HUGEPAGE);  // a hint; fine to be refused
    } else {
        memory = std::malloc(bytes == 0 ? 1 : bytes);
    }
    if (!memory)
        throw std::bad_alloc();
    std::memset(memory, 0, bytes);  // all bits 0 is +0.0
    values.reset(static_cast<long double*>(memory));
}
