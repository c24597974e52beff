#pragma once
// Work that does not fit in the memory there is, with the figures for the
// message: refused before it starts (the memory it needs against what is
// available), or out of memory on the way although the estimate fitted
// (Late(): the estimate; what was available then is of no use any more).
#include <cstdint>
#include <new>

// The work the memory was wanted for.
enum class TMemoryWork { Table, Calculation };

class EMemoryShort : public std::bad_alloc {
public:
    EMemoryShort(TMemoryWork work, std::uint64_t neededBytes, std::uint64_t availableBytes, bool late = false)
        : work(work), neededBytes(neededBytes), availableBytes(availableBytes), late(late)
    {
    }

    TMemoryWork Work() const { return work; }
    std::uint64_t NeededBytes() const { return neededBytes; }
    std::uint64_t AvailableBytes() const { return availableBytes; }
    bool Late() const { return late; }
    const char* what() const noexcept override { return "not enough memory for the work"; }

private:
    TMemoryWork work;
    std::uint64_t neededBytes;
    std::uint64_t availableBytes;
    bool late;
};
