// The memory a calculation needs and what the system reports as available.
#include "sys/MemoryEstimate.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdint>
#include <limits>
#include <new>
#include <vector>

#include "PatternDataSet.h"
#include "calc/PrepareCalculation.h"
#include "data/TDataSet.h"
#include "sys/EMemoryShort.h"

namespace {

std::uint64_t HeapBytesInUse()
{
    const struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
}

}  // namespace

TEST(MemoryEstimate, GrowsWithPairsPersonsAndItemsAndSaturates)
{
    const TCalcOptions none{.Store = TPairStore::None};
    // The pairs' block is the only part that grows with the pairs.
    EXPECT_EQ(CalculationMemoryBytes(20000, 10) - CalculationMemoryBytes(20000, 10, none), 199990000ull * 10);
    EXPECT_LT(CalculationMemoryBytes(2, 10), CalculationMemoryBytes(3, 10));
    EXPECT_LT(CalculationMemoryBytes(2, 10), CalculationMemoryBytes(2, 11));
    EXPECT_LT(NeighbourSearchMemoryBytes(1000, 10, 3), NeighbourSearchMemoryBytes(1000, 10, 4));
    // k beyond the others keeps them all.
    EXPECT_EQ(NeighbourSearchMemoryBytes(10, 10, 9), NeighbourSearchMemoryBytes(10, 10, 1000));
    EXPECT_EQ(CalculationMemoryBytes(std::uint64_t(1) << 40, 1000), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(NeighbourSearchMemoryBytes(std::uint64_t(1) << 40, std::uint64_t(1) << 40, 3),
              std::numeric_limits<std::uint64_t>::max());
}

// What preparing a calculation really takes stays within its estimate, and
// so does what each further item takes, for a wide table of two persons
// (whose exact sums take whole blocks of persons) as for a tall one, with
// each measure and rule.
TEST(MemoryEstimate, CoversWhatACalculationReallyTakes)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer keeps its own heap";
#endif
    struct TCase {
        std::size_t Persons, Items;
        TCalcOptions Options;
    };
    const TCase cases[] = {
        {2, 200'000, {}},
        {2, 200'000, {.Measure = TMeasure::Tendency}},
        {2, 200'000, {.Scaling = TItemScaling::Range}},
        {2, 200'000, {.Missing = TMissingRule::Pairwise}},
        {3000, 100, {.Measure = TMeasure::Tendency}},
    };
    // The heap that preparing takes on a data set of the shape.
    const auto taken = [](std::size_t persons, std::size_t items, const TCalcOptions& options) {
        std::vector<std::int32_t> chosen(items);
        for (std::size_t k = 0; k < items; ++k)
            chosen[k] = static_cast<std::int32_t>(k);
        const TDataSet dataSet = PatternDataSet(persons, items);
        const std::uint64_t before = HeapBytesInUse();
        const TPreparedCalculation prepared =
            PrepareCalculation(dataSet, TCalculationRequest{.Options = options, .Items = chosen});
        EXPECT_EQ(prepared.NeededBytes, CalculationMemoryBytes(persons, items, options));
        return HeapBytesInUse() - before;
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Persons << " x " << c.Items);
        const std::uint64_t once = taken(c.Persons, c.Items, c.Options);
        const std::uint64_t twice = taken(c.Persons, 2 * c.Items, c.Options);
        EXPECT_LE(once, CalculationMemoryBytes(c.Persons, c.Items, c.Options));
        EXPECT_LE(twice - once,
                  CalculationMemoryBytes(c.Persons, 2 * c.Items, c.Options) -
                      CalculationMemoryBytes(c.Persons, c.Items, c.Options));
    }
}

TEST(MemoryEstimate, LateShortageKeepsTheEstimate)
{
    TPreparedCalculation prepared;
    prepared.NeededBytes = 12345;
    try {
        prepared.Run([] { throw std::bad_alloc(); });
        FAIL() << "no exception";
    } catch (const EMemoryShort& e) {
        EXPECT_EQ(e.Work(), TMemoryWork::Calculation);
        EXPECT_EQ(e.NeededBytes(), 12345u);
        EXPECT_TRUE(e.Late());
    }
    // A refusal with its figures passes as it is.
    EXPECT_THROW(prepared.Run([] { throw EMemoryShort(TMemoryWork::Table, 1, 0); }), EMemoryShort);
    try {
        prepared.Run([] { throw EMemoryShort(TMemoryWork::Table, 7, 3); });
    } catch (const EMemoryShort& e) {
        EXPECT_FALSE(e.Late());
        EXPECT_EQ(e.NeededBytes(), 7u);
    }
}

TEST(MemoryEstimate, PreparingRefusesBeforeCopyingAndChecksItems)
{
    const TDataSet dataSet = PatternDataSet(3, 2);
    EXPECT_THROW(PrepareCalculation(dataSet, TCalculationRequest{.Options = {}, .Items = {0, 2}}), std::out_of_range);
    const TPreparedCalculation prepared =
        PrepareCalculation(dataSet, TCalculationRequest{.Options = {}, .Items = {1}, .Top = 1});
    ASSERT_NE(prepared.Calculator, nullptr);
    EXPECT_EQ(prepared.Calculator->GetPersonCount(), 3);
    EXPECT_EQ(prepared.NeededBytes, NeighbourSearchMemoryBytes(3, 1, 1));
}

TEST(MemoryEstimate, ReadsMemAvailableInBytes)
{
    EXPECT_EQ(ParseMemAvailable("MemTotal:       16318496 kB\nMemFree:         1067728 kB\n"
                                "MemAvailable:    9081236 kB\nBuffers:          512 kB\n"),
              9081236ull * 1024);
    EXPECT_EQ(ParseMemAvailable("MemAvailable: 0 kB\n"), 0u);
    EXPECT_EQ(ParseMemAvailable("MemTotal: 1 kB\nXMemAvailable: 5 kB\n"), std::nullopt);
    EXPECT_EQ(ParseMemAvailable("MemAvailable: kB\n"), std::nullopt);
    EXPECT_EQ(ParseMemAvailable(""), std::nullopt);
    // This machine says something.
    const auto available = AvailableMemoryBytes();
    ASSERT_TRUE(available.has_value());
    EXPECT_GT(*available, 0u);
}
