// Pair order, cursor and cache of the calculator, seen through a measure
// that records its calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ProbeCalculator.h"
#include "calc/TCalculator.h"

namespace {

class CalculatorSizes : public ::testing::TestWithParam<int> { };

// Each Step must compute exactly the next pair of the order, and record it as the last call. It
// must fill both mirrored cells and advance GetPairsDone by one.
TEST_P(CalculatorSizes, StepsWalkTheUpperTriangleOnceInRowOrder)
{
    const int n = GetParam();
    TProbeCalculator calc(n);
    // GetPairCount must equal the length of this order, so n=9 gives 36 pairs.
    const std::vector<Pair> order = PairOrder(n);
    EXPECT_EQ(calc.GetPersonCount(), n);
    ASSERT_EQ(calc.GetPairCount(), order.size());
    EXPECT_EQ(calc.GetPersons().size(), static_cast<std::size_t>(n));

    // Before any Step, the diagonal reads 1 and every other cell reads 0.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            EXPECT_EQ(calc.GetValue(i, j), i == j ? 1 : 0) << i << "," << j;

    for (std::size_t s = 0; s < order.size(); ++s) {
        EXPECT_EQ(calc.GetPairsDone(), s);
        calc.Step();
        ASSERT_EQ(calc.calls.size(), s + 1);
        EXPECT_EQ(calc.calls.back(), order[s]);
        const auto [i, j] = order[s];
        EXPECT_EQ(calc.GetValue(i, j), TProbeCalculator::Expected(i, j));
        EXPECT_EQ(calc.GetValue(j, i), TProbeCalculator::Expected(i, j));
        // The next pair is still untouched.
        if (s + 1 < order.size()) {
            // Nothing may be computed ahead of the cursor: the next pair in the order must still
            // read 0.
            EXPECT_EQ(calc.GetValue(order[s + 1].first, order[s + 1].second), 0);
        }
    }

    // Further Steps compute nothing and change nothing.
    for (int extra = 0; extra < 4; ++extra)
        calc.Step();
    // Once all pairs are done, extra Steps add no call and leave the cursor at the pair count.
    EXPECT_EQ(calc.calls, order);
    EXPECT_EQ(calc.GetPairsDone(), order.size());
    // The finished matrix is symmetric: off-diagonal cell (i,j) holds the value of the pair
    // (min(i,j), max(i,j)).
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            EXPECT_EQ(calc.GetValue(i, j), i == j ? 1 : TProbeCalculator::Expected(std::min(i, j), std::max(i, j)));
}

// With 0 and 1 persons the order is empty, so only the initial reads and the extra Steps are
// exercised.
INSTANTIATE_TEST_SUITE_P(Persons, CalculatorSizes, ::testing::Values(0, 1, 2, 4, 9));

TEST(CalculatorValues, DiagonalIsOneAndStrayIndicesReadZero)
{
    TProbeCalculator calc(3);
    // All 3 pairs are finished first, so only the stray indices below can read 0.
    while (calc.GetPairsDone() < calc.GetPairCount())
        calc.Step();
    // Equal indices read 1 even when negative or past the last person.
    for (int i : {-5, -1, 0, 2, 3, 1000})
        EXPECT_EQ(calc.GetValue(i, i), 1) << i;
    // Each pair has an index outside 0..2. Each is read twice to show the first read left no
    // trace.
    const Pair stray[] = {{0, 3}, {3, 0}, {-1, 0}, {0, -1}, {2, 100}, {-7, 50}, {3, 4}};
    for (const auto& [i, j] : stray) {
        EXPECT_EQ(calc.GetValue(i, j), 0) << i << "," << j;
        EXPECT_EQ(calc.GetValue(i, j), 0) << i << "," << j;
    }
    // Asking for them stored nothing that a later read would see.
    EXPECT_EQ(calc.GetValue(1, 2), TProbeCalculator::Expected(1, 2));
}

// A row read at once is the row read cell by cell: every row and range of a
// calculation half done and of a finished one, and stray rows and ranges.
TEST(CalculatorValues, RowValuesAreTheCellValues)
{
    TProbeCalculator calc(9);
    // 17 steps leave the matrix half done, and 19 more finish all 36 pairs of 9 persons.
    for (int steps : {17, 36 - 17}) {
        for (int s = 0; s < steps; ++s)
            calc.Step();
        // Rows -1 and 10 lie outside 0..8. Begin and end run to 9, so empty ranges and ranges
        // ending at the last column are included.
        for (int row = -1; row <= 10; ++row) {
            for (int begin = 0; begin <= 9; ++begin) {
                for (int end = begin; end <= 9; ++end) {
                    // The -1 fill shows any cell that GetRowValues failed to write.
                    std::vector<long double> values(static_cast<std::size_t>(end - begin), -1);
                    calc.GetRowValues(row, begin, end, values.data());
                    for (int c = begin; c < end; ++c)
                        ASSERT_EQ(values[static_cast<std::size_t>(c - begin)], calc.GetValue(c, row))
                            << row << ": " << c << " of " << begin << ".." << end;
                }
            }
        }
    }
    long double stray[3] = {-1, -1, -1};
    // Columns -2 and -1 are out of range and read 0, and column 0 gets the value at (0,2).
    calc.GetRowValues(2, -2, 1, stray);
    EXPECT_EQ(std::vector<long double>(stray, stray + 3), (std::vector<long double>{0, 0, calc.GetValue(0, 2)}));
}

// A tile read at once is its cells read one by one, the diagonal left
// untouched: every band of rows and columns of a calculation half done and
// of a finished one.
TEST(CalculatorValues, TileValuesAreTheCellValues)
{
    constexpr int n = 9;
    TProbeCalculator calc(n);
    for (int steps : {17, 36 - 17}) {
        for (int s = 0; s < steps; ++s)
            calc.Step();
        for (int rowBegin = 0; rowBegin <= n; ++rowBegin) {
            for (int rowEnd = rowBegin; rowEnd <= n; ++rowEnd) {
                for (int colBegin = 0; colBegin <= n; ++colBegin) {
                    for (int colEnd = colBegin; colEnd <= n; ++colEnd) {
                        // The stride is one cell wider than the band, and the tile one row taller.
                        // That padding must keep its -1, which shows GetTile writes only inside
                        // the band at the given stride.
                        const std::size_t stride = static_cast<std::size_t>(colEnd - colBegin) + 1;
                        std::vector<long double> tile(stride * static_cast<std::size_t>(rowEnd - rowBegin + 1), -1);
                        calc.GetTile(rowBegin, rowEnd, colBegin, colEnd, tile.data(), stride);
                        for (std::size_t k = 0; k < tile.size(); ++k) {
                            const int r = rowBegin + static_cast<int>(k / stride);
                            const int c = colBegin + static_cast<int>(k % stride);
                            // Diagonal cells inside the band must stay -1 too, since GetTile
                            // leaves them untouched.
                            const bool inside = r < rowEnd && c < colEnd && r != c;
                            ASSERT_EQ(tile[k], inside ? calc.GetValue(c, r) : -1)
                                << r << "," << c << " of " << rowBegin << ".." << rowEnd << " x " << colBegin << ".."
                                << colEnd;
                        }
                    }
                }
            }
        }
    }
}

TEST(CalculatorErrors, FailingPairStaysZeroAndIsTriedAgain)
{
    TProbeCalculator calc(4);
    // With 4 persons the order runs (0,1),(0,2),(0,3),(1,2), so after three Steps the next pair is
    // the failing (1,2).
    calc.failing = {1, 2};
    for (int s = 0; s < 3; ++s)
        calc.Step();
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Each failed attempt throws, leaves the cell 0 and the cursor at 3, yet is recorded as a
        // call.
        EXPECT_THROW(calc.Step(), EFloatingPointError);
        EXPECT_EQ(calc.GetValue(1, 2), 0);
        EXPECT_EQ(calc.GetPairsDone(), 3u);
    }
    EXPECT_EQ(calc.calls.back(), Pair(1, 2));
    // The 5 calls are 3 successful pairs plus 2 failed attempts at (1,2).
    EXPECT_EQ(calc.calls.size(), 5u);

    // {-1,-1} matches no pair, so nothing fails any more and the retry succeeds.
    calc.failing = {-1, -1};
    calc.Step();
    EXPECT_EQ(calc.calls.back(), Pair(1, 2));
    EXPECT_EQ(calc.GetValue(2, 1), TProbeCalculator::Expected(1, 2));
    calc.Step();
    EXPECT_EQ(calc.calls.back(), Pair(1, 3));
}

TEST(CalculatorRunAll, ComputesEachRemainingPairOnceOnAnyThreadCount)
{
    // Thread count 0 is included. Starting after 0 or 5 Steps checks that RunAll continues from
    // the cursor, not from pair 0.
    for (unsigned threads : {0u, 1u, 2u, 3u}) {
        for (int steps : {0, 5}) {
            TProbeCalculator calc(30);
            for (int s = 0; s < steps; ++s)
                calc.Step();
            calc.RunAll(threads);
            std::vector<Pair> calls = calc.calls;
            // Sorted, the calls must equal the row order with no repeat and no gap. So the 5
            // stepped pairs are not computed again and each remaining pair is computed once.
            std::sort(calls.begin(), calls.end());
            EXPECT_EQ(calls, PairOrder(30)) << threads << " threads";
            EXPECT_EQ(calc.GetPairsDone(), calc.GetPairCount());
            for (const auto& [i, j] : PairOrder(30))
                ASSERT_EQ(calc.GetValue(i, j), TProbeCalculator::Expected(i, j));
            // The cursor stands where the last Step would have left it.
            calc.Step();
            EXPECT_EQ(calc.calls.size(), calls.size());
        }
    }
}

TEST(CalculatorRunAll, StopsAtTheFirstFailingPair)
{
    const std::vector<Pair> order = PairOrder(30);
    const Pair failing{7, 12};
    // The index of (7,12) in the order, which is also the number of pairs before it.
    const auto at = static_cast<std::size_t>(std::find(order.begin(), order.end(), failing) - order.begin());
    for (unsigned threads : {1u, 2u, 4u}) {
        TProbeCalculator calc(30);
        calc.failing = failing;
        EXPECT_THROW(calc.RunAll(threads), EFloatingPointError);
        // For every thread count, the cursor stops on the failing pair and every pair from there
        // on reads 0.
        EXPECT_EQ(calc.GetPairsDone(), at);
        for (std::size_t s = 0; s < order.size(); ++s) {
            const auto [i, j] = order[s];
            ASSERT_EQ(calc.GetValue(i, j), s < at ? TProbeCalculator::Expected(i, j) : 0) << i << "," << j;
        }
        // Step goes on from the failing pair.
        calc.failing = {-1, -1};
        // Clearing the calls shows that the next Step computes the failing pair itself, not a
        // later one.
        calc.calls.clear();
        calc.Step();
        ASSERT_EQ(calc.calls.size(), 1u);
        EXPECT_EQ(calc.calls[0], failing);
    }
}

TEST(CalculatorRunAll, ReportsProgressUpToTheLastPair)
{
    TProbeCalculator calc(50);
    // The run starts at pair 1, yet its last report must be the full pair count, 1225 for 50
    // persons.
    calc.Step();
    std::vector<std::uint64_t> reports;
    calc.RunAll(2, [&](std::uint64_t done) { reports.push_back(done); });
    ASSERT_FALSE(reports.empty());
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    EXPECT_EQ(reports.back(), calc.GetPairCount());

    // Nothing left to do: no report.
    reports.clear();
    // RunAll on a finished calculator makes no report.
    calc.RunAll(2, [&](std::uint64_t done) { reports.push_back(done); });
    EXPECT_TRUE(reports.empty());
}

TEST(CalculatorRunAll, AnExceptionFromProgressStopsTheRunCleanly)
{
    // The progress callback throws this type to cancel the run.
    struct TCancelled { };
    for (unsigned threads : {1u, 2u}) {
        TProbeCalculator calc(40);
        // 1000 microseconds per pair keeps the 780 pairs of 40 persons far from done when the
        // callback first throws.
        calc.delay = std::chrono::microseconds(1000);
        EXPECT_THROW(calc.RunAll(threads, [](std::uint64_t) { throw TCancelled{}; }), TCancelled);
        // The cursor after the throw is the border: pairs before it hold values, and pairs from it
        // on read 0.
        const std::uint64_t done = calc.GetPairsDone();
        EXPECT_LT(done, calc.GetPairCount());
        const std::vector<Pair> order = PairOrder(40);
        for (std::size_t s = 0; s < order.size(); ++s) {
            const auto [i, j] = order[s];
            ASSERT_EQ(calc.GetValue(i, j), s < done ? TProbeCalculator::Expected(i, j) : 0) << i << "," << j;
        }
        calc.delay = std::chrono::microseconds(0);
        // A second RunAll without delay finishes from the cursor; (38,39) is the last pair for 40
        // persons.
        calc.RunAll(threads);
        EXPECT_EQ(calc.GetValue(38, 39), TProbeCalculator::Expected(38, 39));
    }
}

}  // namespace
