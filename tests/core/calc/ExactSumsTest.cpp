// The exact sums: when they are allowed, and that the calculators give with
// them bit for bit what the long double loops give.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "ForcedKernel.h"
#include "TestPersons.h"
#include "calc/EKernelChoice.h"
#include "calc/TEuclideanCalculator.h"
#include "calc/TExactScale.h"
#include "calc/TExactSums.h"
#include "calc/TPearsonCalculator.h"

namespace {

using TItems = std::vector<std::int32_t>;
using TRows = std::vector<std::vector<long double>>;

// Compares only the first 10 bytes, the 80-bit value without the padding after it in memory, so 0
// and -0 differ and results must match bit for bit, not merely compare equal.
bool SameBits(long double a, long double b)
{
    return std::memcmp(&a, &b, 10) == 0;
}

// Item indices 0..m-1 in order, so every column of the rows is used once.
TItems AllItems(std::size_t m)
{
    TItems items(m);
    for (std::size_t k = 0; k < m; ++k)
        items[k] = static_cast<std::int32_t>(k);
    return items;
}

// ---- the check ----

struct TScaleCase {
    const char* name;
    std::vector<long double> values;
    // Number of items the sums will run over, passed to Shift; the allowed magnitude shrinks as it
    // grows, and 0 refuses exact sums.
    std::size_t terms;
    // The expected power of two that turns every value into an integer, or nullopt where exact
    // sums are refused.
    std::optional<int> shift;
};

TEST(ExactScale, AllowsSmallMultiplesOfOnePowerOfTwoOnly)
{
    const long double inf = std::numeric_limits<long double>::infinity();
    const long double nan = std::numeric_limits<long double>::quiet_NaN();
    // Values are scaled by 2^shift before the limit applies: 3355443.5 * 2 = 6710887 is past the
    // 50-item bound, which 3355443 * 2 = 6710886 still meets.
    const TScaleCase cases[] = {
        {"answers 1-5", {1, 2, 3, 4, 5}, 50, 0},
        {"zeros of both signs", {0.0L, -0.0L}, 50, 0},
        {"halves", {0.5L, 1.5L, -3}, 50, 1},
        {"quarters among halves", {0.5L, -0.75L, 3}, 50, 2},
        {"finest shift", {std::ldexp(1.0L, -60), std::ldexp(-3.0L, -60)}, 50, 60},
        {"beyond the finest shift", {std::ldexp(1.0L, -61)}, 1, std::nullopt},
        {"a decimal", {1, 0.1L}, 50, std::nullopt},
        {"three decimals", {1.125L, 2.375L, 4.001L}, 50, std::nullopt},
        {"infinite", {1, inf}, 50, std::nullopt},
        {"not a number", {nan, 1}, 50, std::nullopt},
        {"beyond double", {1e-4000L}, 1, std::nullopt},
        {"huge", {1e30L}, 1, std::nullopt},
        {"no items", {1, 2}, 0, std::nullopt},
        // m (2A)^2 < 2^53: A = 47453132 for one item, 6710886 for 50.
        {"just inside for one item", {47453132, -47453132}, 1, 0},
        {"just outside for one item", {-47453133}, 1, std::nullopt},
        {"just inside for 50 items", {-6710886, 1, 6710886}, 50, 0},
        {"just outside for 50 items", {6710887, 1}, 50, std::nullopt},
        {"just inside for 51 items", {6644767}, 51, 0},
        {"just outside for 51 items", {6644768}, 51, std::nullopt},
        {"the 50-item limit for 51 items", {6710886}, 51, std::nullopt},
        {"halves just inside", {3355443.0L, -0.5L}, 50, 1},
        {"halves just outside", {3355443.5L}, 50, std::nullopt},
    };
    // Each case starts from a fresh TExactScale, so values of one case never widen the check of
    // the next.
    for (const TScaleCase& c : cases) {
        TExactScale scale;
        for (long double v : c.values)
            scale.Add(v);
        EXPECT_EQ(scale.Shift(c.terms), c.shift) << c.name;
    }
}

// ---- the sums, every product loop the processor has ----

TEST(ExactSums, EveryKernelGivesTheLongDoubleSums)
{
    // A fixed seed keeps the data the same on every run; each value is a multiple of 0.25 in
    // [-100, 100], so a shift of at most 2 makes it an integer.
    std::mt19937_64 random(7);
    std::uniform_int_distribution<int> quarters(-400, 400);
    // n = 1 has no pairs, so the pair loops below never run for it; n = 2 has exactly one.
    for (std::size_t n : {1u, 2u, 9u, 37u, 70u}) {
        for (std::size_t m : {1u, 5u, 13u}) {
            TRows rows(n, std::vector<long double>(m));
            for (auto& row : rows)
                for (auto& v : row)
                    v = quarters(random) / 4.0L;
            const TPersonList persons = TestPersons::FromRows(rows);
            const TItems items = AllItems(m);
            for (const char* kernel : {"avx512", "avx2", "generic"}) {
                // The flag picks squared distances (true) or product sums (false), both over the
                // same persons and items.
                TExactSums distances(persons, items, true);
                TExactSums products(persons, items, false);
                ASSERT_TRUE(distances.Usable());
                if (!distances.SelectKernel(kernel) || !products.SelectKernel(kernel))
                    continue;  // not on this processor
                // n = 70 gives 70 * 69 / 2 = 2415 pairs.
                const std::size_t pairs = n * (n - 1) / 2;
                // Every start, a short and a longer run; all pairs from the first.
                std::size_t at = 0;
                for (std::uint32_t i = 0; i + 1 < n; ++i) {
                    for (std::uint32_t j = i + 1; j < n; ++j, ++at) {
                        // Runs of 1 and 11 pairs from each start, and from the first pair one run
                        // over all of them; elsewhere the 0 makes an empty run, so a call with
                        // count 0 is checked too.
                        for (std::size_t count : {std::size_t{1}, std::size_t{11}, at == 0 ? pairs : 0}) {
                            // Clamps so a run never passes the last pair: from the last pair only
                            // 1 remains.
                            count = std::min(count, pairs - at);
                            std::vector<double> d(count), p(count);
                            // A run fills count consecutive pairs in row order from (i, j), the
                            // order the walk of a and b below follows.
                            distances.SquaredDistances(i, j, count, d.data());
                            products.ProductSums(i, j, count, p.data());
                            std::uint32_t a = i, b = j;
                            for (std::size_t k = 0; k < count; ++k) {
                                long double dd = 0, pp = 0;
                                for (std::size_t c = 0; c < m; ++c) {
                                    // The distance reference squares differences of absolute
                                    // values, not of the signed values.
                                    const long double t = std::fabs(rows[a][c]) - std::fabs(rows[b][c]);
                                    dd = t * t + dd;
                                    pp = pp + rows[a][c] * rows[b][c];
                                }
                                // ASSERT_EQ is exact: the double result times Unit() must be this
                                // long double sum with no rounding at all.
                                ASSERT_EQ(d[k] * distances.Unit(), dd) << kernel << " n " << n << " m " << m;
                                ASSERT_EQ(p[k] * products.Unit(), pp) << kernel << " n " << n << " m " << m;
                                // Wraps to the next row: with n = 3 the order is (0,1), (0,2),
                                // (1,2).
                                if (++b == n) {
                                    ++a;
                                    b = a + 1;
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}

// Integers handed over as they are take the sums, the limits and the layout
// of persons with these values, on every product loop.
TEST(ExactSums, IntegersTakeTheSumsOfPersonsWithTheirValues)
{
    std::mt19937_64 random(11);
    // Integers in [-3000, 3000] stay well inside the limit for up to 7 items.
    std::uniform_int_distribution<std::int64_t> values(-3000, 3000);
    for (const std::string& kernel : TExactSums::SupportedKernels()) {
        // The kernel is forced for the whole iteration, so both objects below are built under the
        // same one, as the KernelName comparison checks.
        const TForcedKernel forced(kernel);
        for (std::size_t n : {1u, 2u, 9u, 37u}) {
            for (std::size_t m : {1u, 7u}) {
                std::vector<std::int64_t> integers(n * m);
                TRows rows(n, std::vector<long double>(m));
                for (std::size_t c = 0; c < n * m; ++c)
                    rows[c / m][c % m] = static_cast<long double>(integers[c] = values(random));
                const TExactSums fromPersons(TestPersons::FromRows(rows), AllItems(m), false);
                // Takes the integers in row-major order, m items to a person.
                const TExactSums fromIntegers(integers, m);
                ASSERT_TRUE(fromIntegers.Usable());
                EXPECT_STREQ(fromIntegers.KernelName(), fromPersons.KernelName());
                EXPECT_EQ(fromIntegers.LargestSquaredDistance(), fromPersons.LargestSquaredDistance());
                const std::size_t pairs = n * (n - 1) / 2;
                std::vector<double> want(pairs), got(pairs);
                // From pair (0, 1) over all pairs; with n = 1 the count is 0 and the vectors are
                // empty.
                fromPersons.SquaredDistances(0, 1, pairs, want.data());
                fromIntegers.SquaredDistances(0, 1, pairs, got.data());
                EXPECT_EQ(got, want) << kernel << " " << n << " x " << m;
                fromPersons.ProductSums(0, 1, pairs, want.data());
                fromIntegers.ProductSums(0, 1, pairs, got.data());
                EXPECT_EQ(got, want) << kernel << " " << n << " x " << m;
            }
        }
    }
    // m (2A)^2 < 2^53, as for persons: a person of m items with one value A.
    const auto usable = [](std::int64_t a, std::size_t m) {
        // m - 1 values of 1 with A at index m / 2: for m = 1 A stands alone, for m = 50 it sits at
        // index 25.
        std::vector<std::int64_t> integers(m, 1);
        integers[m / 2] = a;
        return TExactSums(integers, m).Usable();
    };
    // 2^51 is about 2.25e15, whose root is 47453132.8, so 47453132 is the largest A for one item.
    EXPECT_TRUE(usable(47453132, 1));
    EXPECT_FALSE(usable(-47453133, 1));
    EXPECT_TRUE(usable(-6710886, 50));
    EXPECT_FALSE(usable(6710887, 50));
}

// ---- choosing the product loop ----

TEST(ExactSums, KernelIsTheBestUnlessTheEnvironmentNamesOne)
{
    const std::vector<std::string> supported = TExactSums::SupportedKernels();
    ASSERT_FALSE(supported.empty());
    // The supported names come best first, and generic must be the last.
    EXPECT_EQ(supported.back(), "generic");
    ::unsetenv("TAVRIN_KERNEL");
    // With TAVRIN_KERNEL unset, ChosenKernel gives the first supported name.
    EXPECT_EQ(TExactSums::ChosenKernel(), supported.front());
    const TPersonList persons = TestPersons::FromRows({{1, 2}, {3, 4}});
    for (const std::string& kernel : supported) {
        // While forced lives, both ChosenKernel and a new TExactSums report that name.
        const TForcedKernel forced(kernel);
        EXPECT_EQ(TExactSums::ChosenKernel(), kernel);
        EXPECT_EQ(TExactSums(persons, {0, 1}, true).KernelName(), kernel);
    }
    // Names the program knows but this processor lacks: building a calculator must throw
    // EKernelChoice with Known() true and the supported list as its choices.
    for (const std::string& name : TExactSums::KernelNames()) {
        if (std::find(supported.begin(), supported.end(), name) != supported.end())
            continue;
        const TForcedKernel forced(name);
        try {
            TEuclideanCalculator calculator(persons, {0, 1});
            ADD_FAILURE() << name << " is not on this processor";
        } catch (const EKernelChoice& e) {
            EXPECT_TRUE(e.Known());
            EXPECT_EQ(e.Choices(), supported);
        }
    }
    // "AVX2" differs in case from the "avx2" used above, so it is no known name and Known() is
    // false.
    const TForcedKernel forced("AVX2");
    try {
        // ChosenKernel throws by itself, not only through the calculators.
        TExactSums::ChosenKernel();
        ADD_FAILURE() << "a kernel that does not exist";
    } catch (const EKernelChoice& e) {
        EXPECT_EQ(e.Name(), "AVX2");
        EXPECT_FALSE(e.Known());
        EXPECT_EQ(e.Choices(), supported);
    }
}

// ---- the calculators, exact sums against the loops ----

// Random rows of `m` values k * 2^-shift with |k| <= bound (from `low` on),
// among them constant rows, rows in line with the row before (r = +-1)
// and rows that reach the bound exactly.
TRows Rows(std::size_t n, std::size_t m, long long low, long long bound, int shift, std::uint64_t seed)
{
    // A seed per table keeps each table the same on every run.
    std::mt19937_64 random(seed);
    std::uniform_int_distribution<long long> k(low, bound);
    TRows rows(n, std::vector<long double>(m));
    for (std::size_t i = 0; i < n; ++i) {
        auto& row = rows[i];
        for (auto& v : row)
            v = std::ldexp(static_cast<long double>(k(random)), -shift);
        // Rows 3, 20, 37, ... become constant, with no spread.
        if (i % 17 == 3)
            std::fill(row.begin(), row.end(), row[0]);
        // Rows 5, 18, 31, ... negate the row before, only where negative values are allowed; i >=
        // 5, so row i - 1 exists.
        if (i % 13 == 5 && low < 0)
            for (std::size_t c = 0; c < m; ++c)
                row[c] = -rows[i - 1][c];
        // Rows 7, 18, 29, ... put the bound in column i % m, +bound on odd rows and -bound on even
        // ones, so each table reaches its bound.
        if (i % 11 == 7)
            row[i % m] = std::ldexp(static_cast<long double>(i % 2 ? bound : -bound), -shift);
    }
    return rows;
}

struct TTable {
    const char* name;
    TRows rows;
    bool exact;  // whether the check lets it take exact sums
};

// Builds one calculator on the default path and one held to the loops, checks which path the first
// took against the table, runs both the same way and compares every pair bit for bit.
template<class TMeasure>
void ExpectSameAsLoops(const TTable& table, const TPersonList& persons, const TItems& items, bool useSteps)
{
    TMeasure fast(persons, items);
    TMeasure loops(persons, items, TSumPath::Loops);
    ASSERT_EQ(fast.UsesExactSums(), table.exact) << table.name;
    ASSERT_FALSE(loops.UsesExactSums());
    // One Step per pair covers the same pairs RunAll does, one at a time.
    if (useSteps) {
        for (std::uint64_t s = 0; s < fast.GetPairCount(); ++s) {
            fast.Step();
            loops.Step();
        }
    } else {
        fast.RunAll();
        loops.RunAll();
    }
    const int n = fast.GetPersonCount();
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            ASSERT_TRUE(SameBits(fast.GetValue(i, j), loops.GetValue(i, j))) << table.name << " pair " << i << "," << j;
}

// On every product loop the processor runs.
template<class TMeasure>
void ExpectSameAsLoops(const TTable& table, bool useSteps)
{
    const TPersonList persons = TestPersons::FromRows(table.rows);
    // An empty table has no items.
    const TItems items = AllItems(table.rows.empty() ? 0 : table.rows[0].size());
    for (const std::string& kernel : TExactSums::SupportedKernels()) {
        // SCOPED_TRACE puts the kernel name in any failure; the forced kernel lasts one iteration.
        SCOPED_TRACE(kernel);
        const TForcedKernel forced(kernel);
        ExpectSameAsLoops<TMeasure>(table, persons, items, useSteps);
    }
}

std::vector<TTable> Tables(std::size_t n, std::size_t m)
{
    // 50 items: A = 6710886 is the largest allowed.
    const long long limit = static_cast<long long>(std::sqrt(std::ldexp(1.0, 53) / (4.0 * m)));
    // The root may round up, so the bound is checked again in exact integers and lowered by one if
    // it fails; for m = 50, 200 * 6710886^2 = 9007198180999200 < 2^53, so it stands.
    const long long inside = 4 * static_cast<long long>(m) * limit * limit < (1LL << 53) ? limit : limit - 1;
    std::vector<TTable> tables;
    tables.push_back({"answers 1-5", Rows(n, m, 1, 5, 0, 1), true});
    tables.push_back({"integers of either sign", Rows(n, m, -1000, 1000, 0, 2), true});
    tables.push_back({"halves", Rows(n, m, -20, 20, 1, 3), true});
    tables.push_back({"quarters", Rows(n, m, -400, 400, 2, 4), true});
    tables.push_back({"just inside the limit", Rows(n, m, -inside, inside, 0, 5), true});
    // Halves k / 2 with |k| <= inside scale back to the integer k, so the same bound holds.
    tables.push_back({"halves just inside the limit", Rows(n, m, -inside, inside, 1, 6), true});
    // One past the bound, which the rows that set the bound reach, so the check must refuse the
    // table.
    tables.push_back({"just outside the limit", Rows(n, m, -inside - 1, inside + 1, 0, 7), false});
    TRows decimal = Rows(n, m, 1, 5, 0, 8);
    // 2.501 is no multiple of a power of two the check allows, so this one cell keeps the whole
    // table from exact sums.
    decimal[n / 2][m / 2] = 2.5L + 0.001L;
    tables.push_back({"one decimal value", decimal, false});
    return tables;
}

// About 10^8 item terms per measure on the large tables, both ways of
// running the pairs.
TEST(ExactSums, ValueSimilarityMatchesTheLoops)
{
    // The large tables run through RunAll only; the 45-person table below also runs pair by pair
    // with Step.
    for (const TTable& table : Tables(600, 50))
        ExpectSameAsLoops<TEuclideanCalculator>(table, false);
    for (const TTable& table : Tables(600, 17))
        ExpectSameAsLoops<TEuclideanCalculator>(table, false);
    for (const TTable& table : Tables(45, 3))
        ExpectSameAsLoops<TEuclideanCalculator>(table, true);
}

TEST(ExactSums, TendencySimilarityMatchesTheLoops)
{
    for (const TTable& table : Tables(600, 50))
        ExpectSameAsLoops<TPearsonCalculator>(table, false);
    for (const TTable& table : Tables(600, 17))
        ExpectSameAsLoops<TPearsonCalculator>(table, false);
    for (const TTable& table : Tables(45, 3))
        ExpectSameAsLoops<TPearsonCalculator>(table, true);
}

// Through the item list: a repeated, unordered selection among more columns.
TEST(ExactSums, FollowTheItemList)
{
    // Halves in [-3.5, 3.5] over 9 columns; the items take 5 of them, column 2 twice, out of
    // order.
    const TPersonList persons = TestPersons::FromRows(Rows(90, 9, -7, 7, 1, 9));
    const TItems items{8, 2, 2, 0, 5};
    TEuclideanCalculator fastValue(persons, items), loopValue(persons, items, TSumPath::Loops);
    TPearsonCalculator fastTendency(persons, items), loopTendency(persons, items, TSumPath::Loops);
    ASSERT_TRUE(fastValue.UsesExactSums() && fastTendency.UsesExactSums());
    // Two threads for each calculator.
    fastValue.RunAll(2);
    loopValue.RunAll(2);
    fastTendency.RunAll(2);
    loopTendency.RunAll(2);
    for (int i = 0; i < 90; ++i) {
        for (int j = i + 1; j < 90; ++j) {
            ASSERT_TRUE(SameBits(fastValue.GetValue(i, j), loopValue.GetValue(i, j)));
            ASSERT_TRUE(SameBits(fastTendency.GetValue(i, j), loopTendency.GetValue(i, j)));
        }
    }
}

}  // namespace
