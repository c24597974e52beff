#pragma once
// The pair sums of a calculation formed exactly in double arithmetic, as
// one product of the persons' item vectors, when TExactScale allows it.
//
// Each value is kept as the integer k of k * 2^-f (as a double). The sums
// come out as exact integers in doubles, scaled by 2^2f; multiplied by
// Unit() in long double they are bit for bit the sums that the long double
// loops form term by term. The product runs on AVX-512 or AVX2 where the
// processor has them.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "calc/TPerson.h"
#include "sys/WideBytes.h"

// Whether a calculator may use exact sums (when its values allow them) or
// always runs the long double loops.
enum class TSumPath { Fastest, Loops };

class TExactSums {
public:
    // Persons are kept in blocks of this many, item by item, so that one
    // vector holds one item of a whole block.
    static constexpr std::size_t Lanes = 8;

    // Usable() tells whether the values of the persons at the items allow
    // exact sums. With `absolute`, the absolute values are taken.
    TExactSums(const TPersonList& persons, const std::vector<std::int32_t>& items, bool absolute);
    // Never usable.
    TExactSums() = default;

    // What the sums of `persons` persons over `items` items take when
    // usable: every block is whole, so that even two persons take a block
    // of Lanes a item.
    static std::uint64_t BytesFor(std::uint64_t persons, std::uint64_t items)
    {
        const TWideBytes lanes = (TWideBytes{persons} + Lanes - 1) / Lanes * Lanes;
        return SaturatedBytes(lanes * items * sizeof(double) + TWideBytes{persons} * sizeof(double));
    }

    bool Usable() const { return usable; }
    // 2^-2f: the value of one unit of the sums.
    long double Unit() const { return unit; }
    // The largest sum of squared differences there can be, in units.
    std::uint64_t LargestSquaredDistance() const { return largestSquaredDistance; }

    // For `count` pairs in pair order from (first, second), first < second:
    // sum over the items of (x - y)^2, or of x * y, in units.
    void SquaredDistances(std::uint32_t first, std::uint32_t second, std::size_t count, double* out) const;
    void ProductSums(std::uint32_t first, std::uint32_t second, std::size_t count, double* out) const;

    // The name of the product loop in use ("avx512", "avx2" or "generic"),
    // and a choice among them (false when the processor lacks it). The best
    // one the processor has is chosen at construction.
    const char* KernelName() const;
    bool SelectKernel(std::string_view name);

    // Products of the item vectors of persons i .. i + rows - 1 with those
    // of persons [begin, end), row r into out[r * stride + (j - begin)].
    using TProducts = void (*)(const double* blocks, std::size_t width, std::size_t i, std::size_t rows,
                               std::size_t begin, std::size_t end, double* out, std::size_t stride);

private:
    template<bool Distances>
    void Sums(std::uint32_t first, std::uint32_t second, std::size_t count, double* out) const;

    bool usable = false;
    std::size_t persons = 0;
    std::size_t width = 0;
    long double unit = 1;
    std::uint64_t largestSquaredDistance = 0;
    // Block b, item k, lane l: blocks[(b * width + k) * Lanes + l], the
    // integer of person b * Lanes + l; 0 past the last person.
    std::vector<double> blocks;
    // Each person's sum of squares, in units.
    std::vector<double> squares;
    TProducts kernel = nullptr;
    // The rows the kernel takes at once.
    std::size_t kernelRows = 1;
};
