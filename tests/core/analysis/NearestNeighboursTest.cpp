#include "analysis/NearestNeighbours.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <numeric>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "TestCalculator.h"
#include "TestPersons.h"
#include "calc/CalculatorFactory.h"
#include "calc/TEuclideanCalculator.h"

namespace {

using TLists = std::vector<std::vector<TNeighbour>>;

// n persons with answers 1..levels on `items` items: exact sums, and many
// equal similarities.
TPersonList Answers(std::size_t n, std::size_t items, int levels, std::uint64_t seed)
{
    std::mt19937_64 random(seed);
    std::uniform_int_distribution<int> answer(1, levels);
    std::vector<std::vector<long double>> rows(n, std::vector<long double>(items));
    for (auto& row : rows)
        for (auto& v : row)
            v = answer(random);
    return TestPersons::FromRows(rows);
}

std::vector<std::int32_t> AllItems(const TPersonList& persons)
{
    std::vector<std::int32_t> items(persons.empty() ? 0 : persons[0].Values().size());
    std::iota(items.begin(), items.end(), 0);
    return items;
}

// The plain answer: each person's row of the finished matrix, sorted by
// value from the highest, equal values in file order.
TLists FromMatrix(const TCalculator& matrix)
{
    const int n = matrix.GetPersonCount();
    TLists lists(static_cast<std::size_t>(n));
    for (int p = 0; p < n; ++p) {
        std::vector<TNeighbour> row;
        for (int q = 0; q < n; ++q)
            if (q != p)
                row.push_back({q, matrix.GetValue(p, q)});
        std::stable_sort(row.begin(), row.end(),
                         [](const TNeighbour& a, const TNeighbour& b) { return a.Value > b.Value; });
        lists[static_cast<std::size_t>(p)] = row;
    }
    return lists;
}

TLists FirstOfEach(TLists lists, std::size_t k)
{
    for (auto& list : lists)
        list.resize(std::min(k, list.size()));
    return lists;
}

bool SameBits(long double a, long double b)
{
    return std::memcmp(&a, &b, 10) == 0;  // the 80 bits of the value, no padding
}

void ExpectSame(const TLists& expected, const TLists& actual)
{
    ASSERT_EQ(expected.size(), actual.size());
    for (std::size_t p = 0; p < expected.size(); ++p) {
        ASSERT_EQ(expected[p].size(), actual[p].size()) << "person " << p;
        for (std::size_t r = 0; r < expected[p].size(); ++r) {
            ASSERT_EQ(expected[p][r].Person, actual[p][r].Person) << "person " << p << " rank " << r + 1;
            ASSERT_TRUE(SameBits(expected[p][r].Value, actual[p][r].Value)) << "person " << p << " rank " << r + 1;
        }
    }
}

// A calculator of every item that keeps no matrix.
std::unique_ptr<TCalculator> Lean(TMeasure measure, const TPersonList& persons)
{
    return CreateCalculator(TCalcOptions{.Measure = measure, .Store = TPairStore::None}, persons, AllItems(persons),
                            TMissingCells());
}

struct TableCase {
    const char* name;
    TMeasure measure;
    TPersonList persons;
};

}  // namespace

// Tables larger than one tile (512 persons), with a partial last tile: the
// lists equal the sorted rows of the matrix, value bits included, for any k
// and any number of threads, on the exact sums and on the long double loops,
// with many ties (answers 1-3 on 3 items) and with almost none.
TEST(NearestNeighboursTest, ListsAreTheSortedRowsOfTheMatrix)
{
    const std::vector<TableCase> cases = {
        {"value, answers 1-3", TMeasure::Value, Answers(1100, 3, 3, 1)},
        {"tendency, answers 1-5", TMeasure::Tendency, Answers(1030, 6, 5, 2)},
        {"value, reals", TMeasure::Value, TestPersons::Random(600, 7, 3)},
        {"tendency, reals", TMeasure::Tendency, TestPersons::TendencyEdgeCases(530, 5, 4)},
    };
    for (const TableCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto matrix = CreateCalculator(c.measure, c.persons, AllItems(c.persons));
        matrix->RunAll(2);
        const TLists sorted = FromMatrix(*matrix);
        const auto lean = Lean(c.measure, c.persons);
        const std::size_t n = c.persons.size();
        for (const std::size_t k : {std::size_t{1}, std::size_t{7}, n + 10}) {
            for (const unsigned threads : {1u, 3u}) {
                SCOPED_TRACE("k " + std::to_string(k) + ", threads " + std::to_string(threads));
                ExpectSame(FirstOfEach(sorted, k), FindNearestNeighbours(*lean, k, threads));
            }
        }
    }
}

TEST(NearestNeighboursTest, EqualValuesRankInFileOrder)
{
    // Person 0 is at distance 1 from persons 1, 3 and 4, at 0 from 2.
    const TPersonList persons = TestPersons::FromRows({{0, 0}, {1, 0}, {0, 0}, {0, 1}, {-1, 0}, {3, 3}});
    const TLists lists = FindNearestNeighbours(*Lean(TMeasure::Value, persons), 4);
    std::vector<std::int32_t> ranked;
    for (const TNeighbour& n : lists[0])
        ranked.push_back(n.Person);
    EXPECT_EQ(ranked, (std::vector<std::int32_t>{2, 1, 3, 4}));
    EXPECT_EQ(lists[0][1].Value, 0.5L);
    EXPECT_EQ(lists[0][3].Value, 0.5L);
}

TEST(NearestNeighboursTest, FewPersons)
{
    for (const std::size_t n : {0, 1, 2}) {
        const TLists lists = FindNearestNeighbours(*Lean(TMeasure::Value, Answers(n, 2, 5, 5)), 3);
        ASSERT_EQ(lists.size(), n);
        for (const auto& list : lists)
            EXPECT_EQ(list.size(), n - 1);
    }
}

TEST(NearestNeighboursTest, CalculatorWithoutMatrixOnlyHandsValuesOut)
{
    const TPersonList persons = Answers(5, 2, 5, 6);
    const auto leanCalculator = Lean(TMeasure::Value, persons);
    TCalculator& lean = *leanCalculator;
    EXPECT_FALSE(lean.KeepsPairs());
    EXPECT_THROW(lean.Step(), std::logic_error);
    EXPECT_THROW(lean.RunAll(), std::logic_error);
    EXPECT_EQ(lean.GetValue(0, 1), 0.0L);
    EXPECT_EQ(lean.GetValue(2, 2), 1.0L);

    TEuclideanCalculator matrix(persons, {0, 1});
    matrix.RunAll(1);
    long double values[4];
    ASSERT_EQ(lean.ComputeRun(1, 2, 4, values), 4u);  // (1,2) (1,3) (1,4) (2,3)
    EXPECT_TRUE(SameBits(values[0], matrix.GetValue(1, 2)));
    EXPECT_TRUE(SameBits(values[2], matrix.GetValue(1, 4)));
    EXPECT_TRUE(SameBits(values[3], matrix.GetValue(2, 3)));
}

TEST(NearestNeighboursTest, ProgressEndsWithEveryPairAndCanStopTheRun)
{
    const auto calculator = Lean(TMeasure::Value, Answers(700, 3, 5, 7));
    std::vector<std::uint64_t> heard;
    FindNearestNeighbours(*calculator, 2, 2, [&](std::uint64_t done) { heard.push_back(done); });
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back(), calculator->GetPairCount());
    EXPECT_TRUE(std::is_sorted(heard.begin(), heard.end()));

    struct TStop { };
    TTestCalculator slow(TTestCalculator::Labels(600));
    slow.Delay = std::chrono::microseconds(2);
    EXPECT_THROW(FindNearestNeighbours(slow, 2, 1, [](std::uint64_t) { throw TStop(); }), TStop);
}

TEST(NearestNeighboursTest, AMeasureThatIsNotThreadSafeRunsOnOneThread)
{
    TTestCalculator calculator(TTestCalculator::Labels(600));  // three tiles
    std::mutex mutex;
    std::set<std::thread::id> threads;
    calculator.OnPair = [&](TTestCalculator::TPair) {
        std::lock_guard lock(mutex);
        threads.insert(std::this_thread::get_id());
    };
    FindNearestNeighbours(calculator, 2, 3);
    EXPECT_EQ(threads.size(), 1u);
}

TEST(NearestNeighboursTest, AFailingPairStopsTheRunWithItsError)
{
    TTestCalculator calculator(TTestCalculator::Labels(40));
    calculator.FailOn = {7, 30};
    for (const unsigned threads : {1u, 2u})
        EXPECT_THROW(FindNearestNeighbours(calculator, 3, threads), EFloatingPointError);
}
