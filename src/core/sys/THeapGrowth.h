#pragma once
// While it lives, glibc's heap grows in one step by `bytes` more than asked
// the next time it grows: room for a large set of small blocks taken one
// after another, which can then be given huge pages before malloc writes to
// it. The pad goes back to glibc's default (128 KiB) after that step or at
// the end. Setting the pad also ends glibc's own raising of its mmap
// threshold for the rest of the process, so blocks from 128 KiB up keep
// being mapped on their own; callers use it only for large data sets.
// Elsewhere than glibc it does nothing.
#include <cstddef>

class THeapGrowth {
public:
    // 0 bytes: does nothing.
    explicit THeapGrowth(std::size_t bytes);
    ~THeapGrowth();
    THeapGrowth(const THeapGrowth&) = delete;
    THeapGrowth& operator=(const THeapGrowth&) = delete;

    // Called after each allocation; `used` is the end of the memory just taken.
    void After(const void* used);

private:
    void Stop();

    bool active = false;
    void* heapEnd = nullptr;
};
