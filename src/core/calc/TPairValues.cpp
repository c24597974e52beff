#include "calc/TPairValues.h"

#include "sys/HugePages.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

void TPairValues::TRelease::operator()(long double* p) const
{
    std::free(p);
}

TPairValues::TPairValues(std::size_t count) : count(count)
{
    if (count > std::numeric_limits<std::size_t>::max() / sizeof(long double) - kHugePageSize)
        throw std::bad_alloc();
    const std::size_t bytes = count * sizeof(long double);
    void* memory = AllocateHugePageBacked(bytes);
    std::memset(memory, 0, bytes);  // all bits 0 is +0.0
    values.reset(static_cast<long double*>(memory));
}
