// The highest the heap grows while a calculation is prepared stays within
// the memory estimate, in both arithmetics: every operator new of this
// program is counted, so that the copies a calculator makes and drops on
// its way count as well as what it keeps.
#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "calc/PrepareCalculation.h"
#include "data/TDataSet.h"
#include "sys/MemoryEstimate.h"

namespace {

std::atomic<std::uint64_t> inUse{0};
std::atomic<std::uint64_t> highest{0};

void Took(void* p)
{
    const std::uint64_t now = inUse += ::malloc_usable_size(p);
    std::uint64_t seen = highest.load();
    while (now > seen && !highest.compare_exchange_weak(seen, now)) { }
}

}  // namespace

void* operator new(std::size_t size)
{
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr)
        throw std::bad_alloc();
    Took(p);
    return p;
}

void operator delete(void* p) noexcept
{
    if (p == nullptr)
        return;
    inUse -= ::malloc_usable_size(p);
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    ::operator delete(p);
}

namespace {

// A data set of `persons` persons over `items` items, every value an
// integer from -3 to 3.
TDataSet DataSet(std::size_t persons, std::size_t items)
{
    TTextList headers{u"name"};
    for (std::size_t k = 0; k < items; ++k)
        headers.Append(std::string_view("i"));
    TTextList names;
    TValueTable values(items);
    std::vector<TValueTable::TReadValue> row(items);
    for (std::size_t p = 0; p < persons; ++p) {
        names.Append(std::string_view("p"));
        for (std::size_t k = 0; k < items; ++k)
            row[k].Value = static_cast<long double>((p + k) % 7) - 3;
        values.Append(row.data(), row.size());
    }
    return TDataSet(std::move(headers), std::move(names), std::move(values), TMissingCells(persons, items));
}

// The most the heap grew by while a calculation of the shape was prepared.
std::uint64_t HighestWhilePreparing(std::size_t persons, std::size_t items, const TCalcOptions& options)
{
    std::vector<std::int32_t> chosen(items);
    for (std::size_t k = 0; k < items; ++k)
        chosen[k] = static_cast<std::int32_t>(k);
    const TDataSet dataSet = DataSet(persons, items);
    const std::uint64_t before = inUse.load();
    highest = before;
    const TPreparedCalculation prepared =
        PrepareCalculation(dataSet, TCalculationRequest{.Options = options, .Items = chosen});
    EXPECT_NE(prepared.Calculator, nullptr);
    return highest.load() - before;
}

}  // namespace

// For a wide table of two persons and a tall one, each measure, rule and
// arithmetic: the highest heap within the estimate, and what each further
// item takes at the highest within what the estimate adds for it (the
// estimate's fixed part for threads and buffers would hide a shortfall a
// cell in small tables). Only value similarity's table of the similarities
// of each possible sum grows with the items too, up to 2^16 of them, which
// the fixed part holds.
TEST(MemoryEstimate, CoversTheHighestHeapWhilePreparing)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers keep heaps of their own";
#endif
    struct TCase {
        std::size_t Persons, Items;
        TCalcOptions Options;
    };
    std::vector<TCase> cases;
    for (const TArithmetic arithmetic : {TArithmetic::Extended, TArithmetic::Exact}) {
        const TCase some[] = {
            {2, 200'000, {}},
            {2, 200'000, {.Measure = TMeasure::Tendency}},
            {2, 200'000, {.Scaling = TItemScaling::Range}},
            {2, 200'000, {.Measure = TMeasure::Tendency, .Scaling = TItemScaling::ZScore}},
            {2, 200'000, {.Missing = TMissingRule::Pairwise}},
            {3000, 100, {.Measure = TMeasure::Tendency}},
            {3000, 100, {}},
        };
        for (TCase c : some) {
            c.Options.Arithmetic = arithmetic;
            cases.push_back(c);
        }
    }
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Persons << " x " << c.Items << " measure "
                                        << static_cast<int>(c.Options.Measure) << " scaling "
                                        << static_cast<int>(c.Options.Scaling) << " missing "
                                        << static_cast<int>(c.Options.Missing) << " arithmetic "
                                        << static_cast<int>(c.Options.Arithmetic));
        const std::uint64_t once = HighestWhilePreparing(c.Persons, c.Items, c.Options);
        const std::uint64_t twice = HighestWhilePreparing(c.Persons, 2 * c.Items, c.Options);
        EXPECT_LE(once, CalculationMemoryBytes(c.Persons, c.Items, c.Options));
        constexpr std::uint64_t LookUpBytes = (std::uint64_t{1} << 16) * sizeof(long double);
        EXPECT_LE(twice - once,
                  CalculationMemoryBytes(c.Persons, 2 * c.Items, c.Options) -
                      CalculationMemoryBytes(c.Persons, c.Items, c.Options) + LookUpBytes);
    }
}
