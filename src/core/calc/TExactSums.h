#pragma once
// The pair sums of a calculation formed exactly in double arithmetic, as
// one product of the persons' item vectors, when TExactScale allows it.
//
// Each value is kept as the integer k of k * 2^-f (as a double). The sums
// come out as exact integers in doubles, scaled by 2^2f; multiplied by
// Unit() in long double they are bit for bit the sums that the long double
// loops form term by term. The product runs on AVX-512 or AVX2 where the
// processor has them, else on SSE2.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "calc/TPerson.h"
#include "sys/WideBytes.h"

// Whether a calculator may use exact sums (when its values allow them) or
// always runs the long double loops.
enum class TSumPath { Fastest, Loops };

class TExactSums {
public:
    // Usable() tells whether the values of the persons at the items allow
    // exact sums. With `absolute`, the absolute values are taken. With
    // `missingAsZero`, a missing answer (NaN) counts as 0: the sums of a pair
    // are then those of the full measure only where neither person lacks an
    // answer. The product loop is ChosenKernel(); throws EKernelChoice as it
    // does.
    TExactSums(const TPersonList& persons, const std::vector<std::int32_t>& items, bool absolute,
               bool missingAsZero = false);
    // The same for integers, person by person, `items` a person: usable
    // when they allow exact sums (as values of persons would), laid out for
    // the chosen product loop at once, without copies of them as persons.
    TExactSums(const std::vector<std::int64_t>& integers, std::size_t items);
    // Never usable.
    TExactSums() = default;

    // Whether TExactSums of these arguments would be usable, absolute
    // values or not (the check looks at magnitudes only). A part of the
    // persons allows them whenever all of them do.
    static bool Allows(const TPersonList& persons, const std::vector<std::int32_t>& items, bool missingAsZero = false);

    // What the sums of `persons` persons over `items` items take when
    // usable: every block is whole, so that even two persons take a block
    // of the widest vector's lanes a item.
    static std::uint64_t BytesFor(std::uint64_t persons, std::uint64_t items)
    {
        const TWideBytes lanes = (TWideBytes{persons} + WidestLanes - 1) / WidestLanes * WidestLanes;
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

    // The product loops, best first: "avx512", "avx2" and "generic" (SSE2
    // on x86-64), and those of them this processor runs.
    static std::vector<std::string> KernelNames();
    static std::vector<std::string> SupportedKernels();
    // The loop that calculations use: the one the environment variable
    // TAVRIN_KERNEL names, else the best this processor runs. Throws
    // EKernelChoice when the variable names no loop or one this processor
    // lacks.
    static std::string ChosenKernel();

    // The name of the product loop in use, and a choice among them (false
    // when the processor lacks it).
    const char* KernelName() const;
    bool SelectKernel(std::string_view name);

    // The products of persons i .. i + rows - 1 with the persons of columns
    // [from[r], end), row r into out[r][c - from[r]]; with `squares`, each
    // turned into squares[i + r] + squares[c] - 2 * product.
    using TProducts = void (*)(const double* blocks, std::size_t width, std::size_t i, std::size_t rows,
                               const std::size_t* from, std::size_t end, double* const* out, const double* squares);
    // The most rows a kernel takes at once.
    static constexpr std::size_t MaxRows = 8;
    // The most persons a block holds: the doubles of one AVX-512 vector.
    static constexpr std::size_t WidestLanes = 8;

private:
    template<bool Distances>
    void Sums(std::uint32_t first, std::uint32_t second, std::size_t count, double* out) const;
    // Puts the persons in blocks of `lanes`.
    void LayOut(std::size_t lanes);

    bool usable = false;
    std::size_t persons = 0;
    std::size_t width = 0;
    long double unit = 1;
    std::uint64_t largestSquaredDistance = 0;
    // Persons are kept in blocks of as many as one vector of the kernel
    // holds, item by item: block b, item k, lane l at blocks[(b * width + k)
    // * lanes + l], the integer of person b * lanes + l; 0 past the last.
    std::size_t lanes = 1;
    std::vector<double> blocks;
    // Each person's sum of squares, in units; 0 past the last person up to
    // a whole number of the widest blocks.
    std::vector<double> squares;
    TProducts kernel = nullptr;
    // The rows the kernel takes at once.
    std::size_t kernelRows = 1;
};
