#pragma once
// A table whose data set would not fit in the memory there is: raised before
// any of it is built, or as soon as its first rows show it, with both
// figures so that the caller can say them.
#include <cstdint>

#include "sys/EMemoryShort.h"

class EDataSetTooLarge : public EMemoryShort {
public:
    EDataSetTooLarge(std::uint64_t neededBytes, std::uint64_t availableBytes, bool late = false)
        : EMemoryShort(TMemoryWork::Table, neededBytes, availableBytes, late)
    {
    }
};
