#pragma once
// The similarities of all pairs, in pair order; 0 until set.
//
// Each value takes the 10 bytes of its 80-bit format, not the 16 of a long
// double in memory: 2 GB instead of 3.2 GB at 20,000 persons, every bit kept.
// The block comes from fresh zero pages and is not written when it is made,
// so a calculator of 20,000 persons is there at once. It asks for huge
// pages: setting up the memory one small page at a time while the pairs are
// stored took the calculation of 6,000 persons three times as long on a
// virtual machine.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "sys/WideBytes.h"

class TPairValues {
public:
    // Bytes a value takes.
    static constexpr std::size_t ValueBytes = 10;

    explicit TPairValues(std::size_t count);

    // What a block of `count` values takes.
    static std::uint64_t BytesFor(std::uint64_t count) { return SaturatedBytes(TWideBytes{count} * ValueBytes); }
    TPairValues(const TPairValues&) = delete;
    TPairValues& operator=(const TPairValues&) = delete;

    std::size_t size() const { return count; }
    long double operator[](std::size_t i) const { return Get(i); }
    // Exactly the 10 bytes of a value are moved: a long double is 16 bytes
    // to the language, and an access of that size would reach into the next
    // value (or past the block, for the last one).
    long double Get(std::size_t i) const
    {
        long double value = 0;
        std::memcpy(&value, bytes.get() + i * ValueBytes, ValueBytes);
        return value;
    }
    // Get(i) into `out`, its 10 bytes moved as they are (the padding of
    // `out` left alone), without passing through the floating-point unit.
    void CopyTo(std::size_t i, long double* out) const { std::memcpy(out, bytes.get() + i * ValueBytes, ValueBytes); }
    // Asks for the memory of value i ahead of its reading.
    void Prefetch(std::size_t i) const { __builtin_prefetch(bytes.get() + i * ValueBytes); }
    void Set(std::size_t i, long double value) { std::memcpy(bytes.get() + i * ValueBytes, &value, ValueBytes); }
    // Values [first, first + n) from `values`.
    void Store(std::size_t first, const long double* values, std::size_t n)
    {
        char* out = bytes.get() + first * ValueBytes;
        for (std::size_t k = 0; k < n; ++k, out += ValueBytes)
            std::memcpy(out, values + k, ValueBytes);
    }
    // Values [first, last) read 0 again.
    void Clear(std::size_t first, std::size_t last)
    {
        if (last > first)
            std::memset(bytes.get() + first * ValueBytes, 0, (last - first) * ValueBytes);
    }

private:
    struct TRelease {
        void operator()(char* p) const;
    };
    std::unique_ptr<char[], TRelease> bytes;
    std::size_t count;
};
