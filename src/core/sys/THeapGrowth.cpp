#include "sys/THeapGrowth.h"

#include "sys/HugePages.h"

#include <climits>

#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

constexpr int kDefaultTopPad = 128 * 1024;

}  // namespace

THeapGrowth::THeapGrowth(std::size_t bytes)
{
#if defined(__GLIBC__)
    // The cap keeps bytes plus kHugePageSize within the int that mallopt takes, so INT_MAX itself
    // is refused.
    if (bytes == 0 || bytes > static_cast<std::size_t>(INT_MAX) - kHugePageSize)
        return;
    heapEnd = ::sbrk(0);
    // mallopt returns 1 on success; a failed sbrk or mallopt leaves the object inactive, and
    // After() then does nothing.
    active = heapEnd != reinterpret_cast<void*>(-1) &&
             ::mallopt(M_TOP_PAD, static_cast<int>(bytes + kHugePageSize)) == 1;
#else
    (void)bytes;
#endif
}

THeapGrowth::~THeapGrowth()
{
    Stop();
}

void THeapGrowth::After(const void* used)
{
    if (!active)
        return;
    void* const end = ::sbrk(0);
    // An unchanged break means the last allocation did not grow the heap, so the raised pad is
    // kept for a later call.
    if (end == heapEnd)
        return;
    // Resetting the pad first means only the first growth of the break gets the padded step.
    Stop();
    AdviseHugePages(used, end);
}

void THeapGrowth::Stop()
{
#if defined(__GLIBC__)
    if (active)
        ::mallopt(M_TOP_PAD, kDefaultTopPad);
#endif
    active = false;
}
