#include "calc/TExactSums.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "calc/TCalculator.h"
#include "calc/TExactScale.h"
#include "calc/TSavedFloatingPointFlags.h"

namespace {

constexpr std::size_t Lanes = TExactSums::Lanes;

// One item of a block of persons. Built for the target of the function it
// is used in: one AVX-512 register, two AVX ones or four SSE ones.
using TLaneVector = double __attribute__((vector_size(Lanes * sizeof(double))));

// Products of x (one person, every Lanes-th double) with `Group` blocks of
// persons from `block` on, into out[0 .. Group * Lanes). The blocks run side
// by side so that the additions of one do not wait for another's.
template <std::size_t Group>
[[gnu::always_inline]] inline void BlockProducts(const double* x, const double* block, std::size_t width,
                                                 double* out)
{
    TLaneVector sums[Group] = {};
    for (std::size_t k = 0; k < width; ++k) {
        const double xk = x[k * Lanes];
        for (std::size_t g = 0; g < Group; ++g) {
            TLaneVector y;
            std::memcpy(&y, block + (g * width + k) * Lanes, sizeof y);
            sums[g] += xk * y;
        }
    }
    std::memcpy(out, sums, sizeof sums);
}

template <std::size_t Group>
[[gnu::always_inline]] inline void RowProducts(const double* blocks, std::size_t width, std::size_t i,
                                               std::size_t begin, std::size_t end, double* out)
{
    const double* x = blocks + (i / Lanes) * width * Lanes + i % Lanes;
    double products[Group * Lanes];
    const std::size_t last = (end + Lanes - 1) / Lanes;
    for (std::size_t b = begin / Lanes; b < last;) {
        const std::size_t group = std::min(Group, last - b);
        if (group == Group) {
            BlockProducts<Group>(x, blocks + b * width * Lanes, width, products);
        } else {
            for (std::size_t g = 0; g < group; ++g)
                BlockProducts<1>(x, blocks + (b + g) * width * Lanes, width, products + g * Lanes);
        }
        const std::size_t from = std::max(begin, b * Lanes);
        const std::size_t to = std::min(end, (b + group) * Lanes);
        for (std::size_t j = from; j < to; ++j)
            out[j - begin] = products[j - b * Lanes];
        b += group;
    }
}

[[gnu::target("avx512f")]] void RowProductsAvx512(const double* blocks, std::size_t width, std::size_t i,
                                                   std::size_t begin, std::size_t end, double* out)
{
    RowProducts<8>(blocks, width, i, begin, end, out);
}

[[gnu::target("avx2,fma")]] void RowProductsAvx2(const double* blocks, std::size_t width, std::size_t i,
                                                  std::size_t begin, std::size_t end, double* out)
{
    RowProducts<4>(blocks, width, i, begin, end, out);
}

void RowProductsGeneric(const double* blocks, std::size_t width, std::size_t i, std::size_t begin,
                        std::size_t end, double* out)
{
    RowProducts<2>(blocks, width, i, begin, end, out);
}

struct TKernel {
    const char* name;
    TExactSums::TRowKernel row;
};

const TKernel Kernels[] = {
    {"avx512", RowProductsAvx512},
    {"avx2", RowProductsAvx2},
    {"generic", RowProductsGeneric},
};

bool Supported(const TKernel& kernel)
{
    __builtin_cpu_init();
    if (kernel.row == RowProductsAvx512)
        return __builtin_cpu_supports("avx512f");
    if (kernel.row == RowProductsAvx2)
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return true;
}

}  // namespace

TExactSums::TExactSums(const TPersonList& personList, const std::vector<std::int32_t>& items, bool absolute)
{
    TExactScale scale;
    for (const TPerson& person : personList)
        for (std::int32_t k : items)
            scale.Add(person.Values()[k]);
    const std::optional<int> shift = scale.Shift(items.size());
    if (!shift)
        return;

    TSavedFloatingPointFlags keepFlags;  // nothing here rounds; kept all the same
    persons = personList.size();
    width = items.size();
    blocks.assign((persons + Lanes - 1) / Lanes * width * Lanes, 0.0);
    squares.assign(persons, 0.0);
    for (std::size_t p = 0; p < persons; ++p) {
        const std::vector<long double>& values = personList[p].Values();
        double* row = blocks.data() + (p / Lanes) * width * Lanes + p % Lanes;
        double square = 0;
        for (std::size_t k = 0; k < width; ++k) {
            const long double value = absolute ? TCalculator::Abs(values[items[k]]) : values[items[k]];
            const double integer = static_cast<double>(std::ldexp(value, *shift));
            row[k * Lanes] = integer;
            square += integer * integer;
        }
        squares[p] = square;
    }
    unit = std::ldexp(1.0L, -2 * *shift);
    largestSquaredDistance = width * scale.Bound() * scale.Bound();
    for (const TKernel& k : Kernels) {
        if (Supported(k)) {
            kernel = k.row;
            break;
        }
    }
    usable = true;
}

bool TExactSums::SelectKernel(std::string_view name)
{
    for (const TKernel& k : Kernels) {
        if (name == k.name && Supported(k)) {
            kernel = k.row;
            return true;
        }
    }
    return false;
}

const char* TExactSums::KernelName() const
{
    for (const TKernel& k : Kernels)
        if (k.row == kernel)
            return k.name;
    return "none";
}

template <bool Distances>
void TExactSums::Sums(std::uint32_t first, std::uint32_t second, std::size_t count, double* out) const
{
    std::size_t i = first;
    std::size_t j = second;
    while (count > 0) {
        const std::size_t run = std::min(count, persons - j);
        kernel(blocks.data(), width, i, j, j + run, out);
        if constexpr (Distances) {
            // sum (x - y)^2 = sum x^2 + sum y^2 - 2 sum xy, every step exact.
            for (std::size_t r = 0; r < run; ++r)
                out[r] = (squares[i] + squares[j + r]) - 2 * out[r];
        }
        out += run;
        count -= run;
        ++i;
        j = i + 1;
    }
}

void TExactSums::SquaredDistances(std::uint32_t first, std::uint32_t second, std::size_t count, double* out) const
{
    Sums<true>(first, second, count, out);
}

void TExactSums::ProductSums(std::uint32_t first, std::uint32_t second, std::size_t count, double* out) const
{
    Sums<false>(first, second, count, out);
}
