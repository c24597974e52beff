#pragma once
// A table whose data set would not fit in the memory there is: raised before
// any of it is built, with both figures so that the caller can say them.
#include <cstdint>
#include <new>

class EDataSetTooLarge : public std::bad_alloc {
public:
    EDataSetTooLarge(std::uint64_t neededBytes, std::uint64_t availableBytes)
        : neededBytes(neededBytes), availableBytes(availableBytes)
    {
    }

    std::uint64_t NeededBytes() const { return neededBytes; }
    std::uint64_t AvailableBytes() const { return availableBytes; }
    const char* what() const noexcept override { return "data set too large for the memory available"; }

private:
    std::uint64_t neededBytes;
    std::uint64_t availableBytes;
};
