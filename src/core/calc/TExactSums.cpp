#include "calc/TExactSums.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "calc/EKernelChoice.h"
#include "calc/TCalculator.h"
#include "calc/TExactScale.h"
#include "calc/TSavedFloatingPointFlags.h"

// The vectors never cross a call: every helper is inlined into a kernel.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

// A vector of `Lanes` doubles, for the target of the function it is used in:
// one register of that instruction set each; and the same at any address.
template<std::size_t Lanes>
struct TVectorOf;
template<>
struct TVectorOf<2> {
    using Type = double __attribute__((vector_size(16)));
    using Unaligned = double __attribute__((vector_size(16), aligned(8), may_alias));
};
template<>
struct TVectorOf<4> {
    using Type = double __attribute__((vector_size(32)));
    using Unaligned = double __attribute__((vector_size(32), aligned(8), may_alias));
};
template<>
struct TVectorOf<8> {
    using Type = double __attribute__((vector_size(64)));
    using Unaligned = double __attribute__((vector_size(64), aligned(8), may_alias));
};
template<std::size_t Lanes>
using TVector = typename TVectorOf<Lanes>::Type;

template<std::size_t Lanes>
[[gnu::always_inline]] inline TVector<Lanes> LoadVector(const double* p)
{
    return *reinterpret_cast<const typename TVectorOf<Lanes>::Unaligned*>(p);
}

template<std::size_t Lanes>
[[gnu::always_inline]] inline void StoreVector(double* p, TVector<Lanes> v)
{
    *reinterpret_cast<typename TVectorOf<Lanes>::Unaligned*>(p) = v;
}

// The sums of `Rows` persons (item k of row r at x[k * Step + r]) with
// `Group` blocks of persons from `block` on. Each block loaded serves every
// row, each value of a row every block, and the Rows x Group sums, which do
// not wait for each other, stay in registers.
template<std::size_t Lanes, std::size_t Rows, std::size_t Group, std::size_t Step>
[[gnu::always_inline]] inline void Tile(const double* x, const double* block, std::size_t width,
                                        TVector<Lanes> (&sums)[Rows][Group])
{
    using TV = TVector<Lanes>;
    TV s[Rows][Group];
#pragma GCC unroll 8
    for (std::size_t r = 0; r < Rows; ++r)
#pragma GCC unroll 8
        for (std::size_t g = 0; g < Group; ++g)
            s[r][g] = TV{};
    for (std::size_t k = 0; k < width; ++k) {
        TV y[Group];
#pragma GCC unroll 8
        for (std::size_t g = 0; g < Group; ++g)
            y[g] = LoadVector<Lanes>(block + (g * width + k) * Lanes);
#pragma GCC unroll 8
        for (std::size_t r = 0; r < Rows; ++r) {
            const double xk = x[k * Step + r];
#pragma GCC unroll 8
            for (std::size_t g = 0; g < Group; ++g)
                s[r][g] += xk * y[g];
        }
    }
#pragma GCC unroll 8
    for (std::size_t r = 0; r < Rows; ++r)
#pragma GCC unroll 8
        for (std::size_t g = 0; g < Group; ++g)
            sums[r][g] = s[r][g];
}

// Stores the sums of a tile whose first column is c: row r's columns
// [from[r], end) only, turned into distances with `squares`.
template<std::size_t Lanes, std::size_t Rows, std::size_t Group>
[[gnu::always_inline]] inline void Store(const TVector<Lanes> (&sums)[Rows][Group], std::size_t i, std::size_t c,
                                         const std::size_t* from, std::size_t end, double* const* out,
                                         const double* squares)
{
    using TV = TVector<Lanes>;
#pragma GCC unroll 8
    for (std::size_t r = 0; r < Rows; ++r) {
#pragma GCC unroll 8
        for (std::size_t g = 0; g < Group; ++g) {
            const std::size_t column = c + g * Lanes;
            TV v = sums[r][g];
            if (squares) {
                // sum (x - y)^2 = sum x^2 + sum y^2 - 2 sum xy, every step exact.
                v = (squares[i + r] + LoadVector<Lanes>(squares + column)) - 2 * v;
            }
            if (column >= from[r] && column + Lanes <= end) {
                StoreVector<Lanes>(out[r] + (column - from[r]), v);
            } else {
                double lane[Lanes];
                std::memcpy(lane, &v, sizeof v);
                for (std::size_t l = 0; l < Lanes; ++l)
                    if (column + l >= from[r] && column + l < end)
                        out[r][column + l - from[r]] = lane[l];
            }
        }
    }
}

// Persons i .. i + Rows - 1 against their columns, `Group` blocks at a time.
// The rows' values are read from one place: a single row where it lies,
// several from a copy with the rows of each item side by side.
template<class Tiles, std::size_t Lanes, std::size_t Rows, std::size_t Group>
[[gnu::always_inline]] inline void RowProducts(const double* blocks, std::size_t width, std::size_t i,
                                               const std::size_t* from, std::size_t end, double* const* out,
                                               const double* squares)
{
    constexpr std::size_t Step = Rows == 1 ? Lanes : Rows;
    const double* x = blocks + (i / Lanes) * width * Lanes + i % Lanes;
    std::size_t begin = from[0];
    if constexpr (Rows > 1) {
        thread_local std::vector<double> packed;
        packed.resize(width * Rows);
        for (std::size_t r = 0; r < Rows; ++r) {
            const double* row = blocks + ((i + r) / Lanes) * width * Lanes + (i + r) % Lanes;
            for (std::size_t k = 0; k < width; ++k)
                packed[k * Rows + r] = row[k * Lanes];
            begin = std::min(begin, from[r]);
        }
        x = packed.data();
    }
    const std::size_t last = (end + Lanes - 1) / Lanes;
    std::size_t b = begin / Lanes;
    for (; b + Group <= last; b += Group) {
        TVector<Lanes> sums[Rows][Group];
        Tiles::template Run<Rows, Group, Step>(x, blocks + b * width * Lanes, width, sums);
        Store<Lanes, Rows, Group>(sums, i, b * Lanes, from, end, out, squares);
    }
    for (; b < last; ++b) {
        TVector<Lanes> sums[Rows][1];
        Tiles::template Run<Rows, 1, Step>(x, blocks + b * width * Lanes, width, sums);
        Store<Lanes, Rows, 1>(sums, i, b * Lanes, from, end, out, squares);
    }
}

// `rows` rows at once when there are Rows of them (Group blocks at a time),
// else one by one (Single blocks at a time).
template<class Tiles, std::size_t Rows, std::size_t Group, std::size_t Single>
[[gnu::always_inline]] inline void Products(const double* blocks, std::size_t width, std::size_t i, std::size_t rows,
                                            const std::size_t* from, std::size_t end, double* const* out,
                                            const double* squares)
{
    constexpr std::size_t Lanes = Tiles::Lanes;
    if (rows == Rows) {
        RowProducts<Tiles, Lanes, Rows, Group>(blocks, width, i, from, end, out, squares);
        return;
    }
    for (std::size_t r = 0; r < rows; ++r)
        RowProducts<Tiles, Lanes, 1, Single>(blocks, width, i + r, from + r, end, out + r, squares);
}

// The tiles keep their sums in registers (bench/calc/check_spills.py checks
// the item loops): of the 32 of AVX-512, 16 sums (4 rows by 4 blocks; a
// larger tile has GCC keep one sum on the stack) and 4 blocks; of the 16 of
// AVX2, 12 sums (4 by 3), 3 blocks and a row value; of the 16 of SSE2, 8
// sums (4 by 2), 2 blocks, a row value and a product, as SSE2 has no fused
// multiply-add. A single row takes 8 (6) blocks at a time: its sums then
// hide the latency of the additions.
constexpr std::size_t Avx512Rows = 4;
constexpr std::size_t Avx2Rows = 4;
constexpr std::size_t GenericRows = 4;

// The tiles of each instruction set, each a function of its own: the loop
// over the items then has the registers to itself, with no address or bound
// to reload from the stack.
struct TAvx512Tiles {
    static constexpr std::size_t Lanes = 8;
    template<std::size_t Rows, std::size_t Group, std::size_t Step>
    [[gnu::target("avx512f"), gnu::noinline]] static void Run(const double* x, const double* block, std::size_t width,
                                                              TVector<Lanes> (&sums)[Rows][Group])
    {
        Tile<Lanes, Rows, Group, Step>(x, block, width, sums);
    }
};

struct TAvx2Tiles {
    static constexpr std::size_t Lanes = 4;
    template<std::size_t Rows, std::size_t Group, std::size_t Step>
    [[gnu::target("avx2,fma"), gnu::noinline]] static void Run(const double* x, const double* block, std::size_t width,
                                                               TVector<Lanes> (&sums)[Rows][Group])
    {
        Tile<Lanes, Rows, Group, Step>(x, block, width, sums);
    }
};

struct TGenericTiles {
    static constexpr std::size_t Lanes = 2;
    template<std::size_t Rows, std::size_t Group, std::size_t Step>
    [[gnu::noinline]] static void Run(const double* x, const double* block, std::size_t width,
                                      TVector<Lanes> (&sums)[Rows][Group])
    {
        Tile<Lanes, Rows, Group, Step>(x, block, width, sums);
    }
};

[[gnu::target("avx512f")]] void ProductsAvx512(const double* blocks, std::size_t width, std::size_t i, std::size_t rows,
                                               const std::size_t* from, std::size_t end, double* const* out,
                                               const double* squares)
{
    Products<TAvx512Tiles, Avx512Rows, 4, 8>(blocks, width, i, rows, from, end, out, squares);
}

[[gnu::target("avx2,fma")]] void ProductsAvx2(const double* blocks, std::size_t width, std::size_t i, std::size_t rows,
                                              const std::size_t* from, std::size_t end, double* const* out,
                                              const double* squares)
{
    Products<TAvx2Tiles, Avx2Rows, 3, 8>(blocks, width, i, rows, from, end, out, squares);
}

void ProductsGeneric(const double* blocks, std::size_t width, std::size_t i, std::size_t rows, const std::size_t* from,
                     std::size_t end, double* const* out, const double* squares)
{
    Products<TGenericTiles, GenericRows, 2, 6>(blocks, width, i, rows, from, end, out, squares);
}

struct TKernelChoice {
    const char* name;
    TExactSums::TProducts products;
    std::size_t lanes;
    std::size_t rows;
};

const TKernelChoice Kernels[] = {
    {"avx512", ProductsAvx512, 8, Avx512Rows},
    {"avx2", ProductsAvx2, 4, Avx2Rows},
    {"generic", ProductsGeneric, 2, GenericRows},
};
static_assert(Avx512Rows <= TExactSums::MaxRows && Avx2Rows <= TExactSums::MaxRows &&
              GenericRows <= TExactSums::MaxRows);

bool Supported(const TKernelChoice& kernel)
{
    __builtin_cpu_init();
    if (kernel.products == ProductsAvx512)
        return __builtin_cpu_supports("avx512f");
    if (kernel.products == ProductsAvx2)
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return true;
}

// The lanes of a block of the named product loop.
std::size_t LanesOf(std::string_view name)
{
    for (const TKernelChoice& k : Kernels)
        if (name == k.name)
            return k.lanes;
    return 1;
}

}  // namespace

std::vector<std::string> TExactSums::KernelNames()
{
    std::vector<std::string> names;
    for (const TKernelChoice& k : Kernels)
        names.emplace_back(k.name);
    return names;
}

std::vector<std::string> TExactSums::SupportedKernels()
{
    std::vector<std::string> names;
    for (const TKernelChoice& k : Kernels)
        if (Supported(k))
            names.emplace_back(k.name);
    return names;
}

std::string TExactSums::ChosenKernel()
{
    const std::vector<std::string> supported = SupportedKernels();
    const char* wanted = std::getenv("TAVRIN_KERNEL");
    if (wanted == nullptr || *wanted == '\0')
        return supported.front();
    for (const std::string& name : supported)
        if (name == wanted)
            return name;
    const std::vector<std::string> all = KernelNames();
    const bool known = std::find(all.begin(), all.end(), wanted) != all.end();
    throw EKernelChoice(wanted, known, supported);
}

namespace {

// The scale of the values the sums take.
TExactScale ScaleOf(const TPersonList& persons, const std::vector<std::int32_t>& items, bool missingAsZero)
{
    TExactScale scale;
    for (const TPerson& person : persons)
        for (std::int32_t k : items)
            if (!missingAsZero || !std::isnan(person.Values()[k]))
                scale.Add(person.Values()[k]);
    return scale;
}

}  // namespace

bool TExactSums::Allows(const TPersonList& persons, const std::vector<std::int32_t>& items, bool missingAsZero)
{
    return ScaleOf(persons, items, missingAsZero).Shift(items.size()).has_value();
}

TExactSums::TExactSums(const TPersonList& personList, const std::vector<std::int32_t>& items, bool absolute,
                       bool missingAsZero)
{
    const std::string chosen = ChosenKernel();
    const TExactScale scale = ScaleOf(personList, items, missingAsZero);
    const std::optional<int> shift = scale.Shift(items.size());
    if (!shift)
        return;

    TSavedFloatingPointFlags keepFlags;  // nothing here rounds; kept all the same
    persons = personList.size();
    width = items.size();
    // Laid out for the chosen kernel at once: no second copy.
    lanes = LanesOf(chosen);
    blocks.assign((persons + lanes - 1) / lanes * width * lanes, 0.0);
    squares.assign((persons + WidestLanes - 1) / WidestLanes * WidestLanes, 0.0);
    for (std::size_t p = 0; p < persons; ++p) {
        const std::vector<long double>& values = personList[p].Values();
        double* block = blocks.data() + (p / lanes) * width * lanes + p % lanes;
        double square = 0;
        for (std::size_t k = 0; k < width; ++k) {
            long double value = absolute ? TCalculator::Abs(values[items[k]]) : values[items[k]];
            if (std::isnan(value))
                value = 0;  // only with missingAsZero: the check refuses a NaN otherwise
            const double integer = static_cast<double>(std::ldexp(value, *shift));
            block[k * lanes] = integer;
            square += integer * integer;
        }
        squares[p] = square;
    }
    unit = std::ldexp(1.0L, -2 * *shift);
    largestSquaredDistance = width * scale.Bound() * scale.Bound();
    usable = true;
    SelectKernel(chosen);
}

TExactSums::TExactSums(const std::vector<std::int64_t>& integers, std::size_t items)
{
    const std::string chosen = ChosenKernel();
    std::uint64_t bound = 0;
    for (const std::int64_t x : integers)
        bound = std::max(bound, x < 0 ? 0 - static_cast<std::uint64_t>(x) : static_cast<std::uint64_t>(x));
    // As TExactScale decides for integers (f = 0): A <= 2^26, m (2A)^2 < 2^53.
    if (items == 0 || bound > (std::uint64_t{1} << 26) ||
        static_cast<unsigned __int128>(items) * 4 * bound * bound >= TExactScale::SumLimit)
        return;
    persons = integers.size() / items;
    width = items;
    lanes = LanesOf(chosen);
    blocks.assign((persons + lanes - 1) / lanes * width * lanes, 0.0);
    squares.assign((persons + WidestLanes - 1) / WidestLanes * WidestLanes, 0.0);
    for (std::size_t p = 0; p < persons; ++p) {
        double* block = blocks.data() + (p / lanes) * width * lanes + p % lanes;
        double square = 0;
        for (std::size_t k = 0; k < width; ++k) {
            const auto integer = static_cast<double>(integers[p * width + k]);
            block[k * lanes] = integer;
            square += integer * integer;
        }
        squares[p] = square;
    }
    unit = 1;
    largestSquaredDistance = width * bound * bound;
    usable = true;
    SelectKernel(chosen);
}

void TExactSums::LayOut(std::size_t newLanes)
{
    if (newLanes == lanes)
        return;
    std::vector<double> laid((persons + newLanes - 1) / newLanes * width * newLanes, 0.0);
    for (std::size_t p = 0; p < persons; ++p)
        for (std::size_t k = 0; k < width; ++k)
            laid[((p / newLanes) * width + k) * newLanes + p % newLanes] =
                blocks[((p / lanes) * width + k) * lanes + p % lanes];
    blocks = std::move(laid);
    lanes = newLanes;
}

bool TExactSums::SelectKernel(std::string_view name)
{
    for (const TKernelChoice& k : Kernels) {
        if (name == k.name && Supported(k)) {
            if (usable)
                LayOut(k.lanes);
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
    std::size_t i = first;
    std::size_t j = second;
    while (count > 0) {
        // Rows i, i + 1, ... that the pairs cover to their ends go all at
        // once, when the kernel takes several.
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
        std::size_t from[MaxRows];
        double* rowOut[MaxRows];
        double* to = out;
        for (std::size_t r = 0; r < rows; ++r) {
            from[r] = r == 0 ? j : i + r + 1;
            rowOut[r] = to;
            to += rows == 1 ? pairs : persons - from[r];
        }
        kernel(blocks.data(), width, i, rows, from, rows == 1 ? j + pairs : persons, rowOut,
               Distances ? squares.data() : nullptr);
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
