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

// Products of `Rows` persons (x[r]: every Lanes-th double) with `Group`
// blocks of persons from `block` on, into out[r * Group * Lanes + g * Lanes
// + l]. Each block loaded serves every row, and the sums of different blocks
// and rows do not wait for each other.
template<std::size_t Rows, std::size_t Group>
[[gnu::always_inline]] inline void BlockProducts(const double* const* x, const double* block, std::size_t width,
                                                 double* out)
{
    TLaneVector sums[Rows][Group] = {};
    for (std::size_t k = 0; k < width; ++k) {
        TLaneVector y[Group];
        for (std::size_t g = 0; g < Group; ++g)
            std::memcpy(&y[g], block + (g * width + k) * Lanes, sizeof y[g]);
        for (std::size_t r = 0; r < Rows; ++r) {
            const double xk = x[r][k * Lanes];
            for (std::size_t g = 0; g < Group; ++g)
                sums[r][g] += xk * y[g];
        }
    }
    std::memcpy(out, sums, sizeof sums);
}

// Products of persons i .. i + Rows - 1 with persons [begin, end), row r
// into out[r * stride + (j - begin)].
template<std::size_t Rows, std::size_t Group>
[[gnu::always_inline]] inline void RowProducts(const double* blocks, std::size_t width, std::size_t i,
                                               std::size_t begin, std::size_t end, double* out, std::size_t stride)
{
    const double* x[Rows];
    for (std::size_t r = 0; r < Rows; ++r)
        x[r] = blocks + ((i + r) / Lanes) * width * Lanes + (i + r) % Lanes;
    double products[Rows * Group * Lanes];
    double single[Rows * Lanes];
    const std::size_t last = (end + Lanes - 1) / Lanes;
    for (std::size_t b = begin / Lanes; b < last;) {
        const std::size_t group = std::min(Group, last - b);
        if (group == Group) {
            BlockProducts<Rows, Group>(x, blocks + b * width * Lanes, width, products);
        } else {
            for (std::size_t g = 0; g < group; ++g) {
                BlockProducts<Rows, 1>(x, blocks + (b + g) * width * Lanes, width, single);
                for (std::size_t r = 0; r < Rows; ++r)
                    std::memcpy(products + (r * Group + g) * Lanes, single + r * Lanes, Lanes * sizeof(double));
            }
        }
        const std::size_t from = std::max(begin, b * Lanes);
        const std::size_t to = std::min(end, (b + group) * Lanes);
        for (std::size_t r = 0; r < Rows; ++r)
            for (std::size_t j = from; j < to; ++j)
                out[r * stride + j - begin] = products[r * Group * Lanes + j - b * Lanes];
        b += group;
    }
}

// `rows` rows at once when there are Rows of them, else one by one.
template<std::size_t Rows, std::size_t Group>
[[gnu::always_inline]] inline void Products(const double* blocks, std::size_t width, std::size_t i, std::size_t rows,
                                            std::size_t begin, std::size_t end, double* out, std::size_t stride)
{
    if (rows == Rows) {
        RowProducts<Rows, Group>(blocks, width, i, begin, end, out, stride);
        return;
    }
    for (std::size_t r = 0; r < rows; ++r)
        RowProducts<1, Group>(blocks, width, i + r, begin, end, out + r * stride, stride);
}

[[gnu::target("avx512f")]] void ProductsAvx512(const double* blocks, std::size_t width, std::size_t i, std::size_t rows,
                                               std::size_t begin, std::size_t end, double* out, std::size_t stride)
{
    Products<4, 4>(blocks, width, i, rows, begin, end, out, stride);
}

[[gnu::target("avx2,fma")]] void ProductsAvx2(const double* blocks, std::size_t width, std::size_t i, std::size_t rows,
                                              std::size_t begin, std::size_t end, double* out, std::size_t stride)
{
    Products<2, 2>(blocks, width, i, rows, begin, end, out, stride);
}

void ProductsGeneric(const double* blocks, std::size_t width, std::size_t i, std::size_t rows, std::size_t begin,
                     std::size_t end, double* out, std::size_t stride)
{
    Products<2, 1>(blocks, width, i, rows, begin, end, out, stride);
}

struct TKernelChoice {
    const char* name;
    TExactSums::TProducts products;
    std::size_t rows;
};

const TKernelChoice Kernels[] = {
    {"avx512", ProductsAvx512, 4},
    {"avx2", ProductsAvx2, 2},
    {"generic", ProductsGeneric, 2},
};

bool Supported(const TKernelChoice& kernel)
{
    __builtin_cpu_init();
    if (kernel.products == ProductsAvx512)
        return __builtin_cpu_supports("avx512f");
    if (kernel.products == ProductsAvx2)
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
    for (const TKernelChoice& k : Kernels) {
        if (Supported(k)) {
            kernel = k.products;
            kernelRows = k.rows;
            break;
        }
    }
    usable = true;
}

bool TExactSums::SelectKernel(std::string_view name)
{
    for (const TKernelChoice& k : Kernels) {
        if (name == k.name && Supported(k)) {
            kernel = k.products;
            kernelRows = k.rows;
            return true;
        }
    }
    return false;
}

const char* TExactSums::KernelName() const
{
    for (const TKernelChoice& k : Kernels)
        if (k.products == kernel)
            return k.name;
    return "none";
}

template<bool Distances>
void TExactSums::Sums(std::uint32_t first, std::uint32_t second, std::size_t count, double* out) const
{
    thread_local std::vector<double> products;
    std::size_t i = first;
    std::size_t j = second;
    while (count > 0) {
        // Rows i, i + 1, ... that the pairs cover to their ends go all at
        // once over persons [begin, persons), when the kernel takes several.
        std::size_t rows = 1;
        std::size_t pairs = std::min(count, persons - j);
        if (pairs == persons - j) {
            while (rows < kernelRows && i + rows + 1 < persons) {
                const std::size_t next = persons - (i + rows) - 1;
                if (pairs + next > count)
                    break;
                pairs += next;
                ++rows;
            }
        }
        if (rows == 1) {
            kernel(blocks.data(), width, i, 1, j, j + pairs, out, 0);
        } else {
            const std::size_t begin = std::min(j, i + 2);
            const std::size_t stride = persons - begin;
            products.resize(rows * stride);
            kernel(blocks.data(), width, i, rows, begin, persons, products.data(), stride);
            double* to = out;
            for (std::size_t r = 0; r < rows; ++r) {
                const std::size_t from = r == 0 ? j : i + r + 1;
                to = std::copy(products.data() + r * stride + (from - begin), products.data() + (r + 1) * stride, to);
            }
        }
        if constexpr (Distances) {
            // sum (x - y)^2 = sum x^2 + sum y^2 - 2 sum xy, every step exact.
            double* sums = out;
            for (std::size_t r = 0; r < rows; ++r) {
                const std::size_t from = r == 0 ? j : i + r + 1;
                const std::size_t to = rows == 1 ? j + pairs : persons;
                for (std::size_t b = from; b < to; ++b, ++sums)
                    *sums = (squares[i + r] + squares[b]) - 2 * *sums;
            }
        }
        out += pairs;
        count -= pairs;
        i += rows;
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
