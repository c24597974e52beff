#include "analysis/NearestNeighbours.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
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

namespace {

// `persons` x `items` values: answers 1..5, with a blank (NaN) now and
// then when `gaps`, reals when not `answers`; `large` persons from the end
// on get a value beyond what exact sums take.
TPersonList Mixed(std::size_t persons, std::size_t items, bool answers, bool gaps, std::size_t large,
                  std::uint64_t seed)
{
    std::mt19937_64 random(seed);
    std::uniform_int_distribution<int> answer(1, 5);
    std::uniform_real_distribution<double> real(-50, 100);
    std::uniform_int_distribution<int> blank(0, 19);
    std::vector<std::vector<long double>> rows(persons, std::vector<long double>(items));
    for (std::size_t p = 0; p < persons; ++p)
        for (std::size_t k = 0; k < items; ++k) {
            rows[p][k] = answers ? answer(random) : std::round(real(random) * 100) / 100;
            if (gaps && blank(random) == 0)
                rows[p][k] = std::numeric_limits<long double>::quiet_NaN();
            if (p + large >= persons && k == 0)
                rows[p][k] = 1e9L + static_cast<long double>(p);
        }
    return TestPersons::FromRows(rows);
}

}  // namespace

// The pairs of a table shared out among blocks of persons, as the MPI
// program does: each block within itself, each pair of blocks across their
// split on a calculator of the two blocks alone, on the path of the sums
// that the whole table takes; every person's best k kept from all of them.
// The lists are those of one calculator on the whole table, bits included:
// also where a block alone would allow exact sums that the whole table does
// not (a large value in the last block), with blanks left out, with
// z-scores, and with blocks that do not fall on the search's tiles.
TEST(NearestNeighboursTest, BlocksAndThePairsAcrossThemGiveTheListsOfTheWholeTable)
{
    struct TCase {
        const char* name;
        TCalcOptions options;
        TPersonList persons;
    };
    const TCalcOptions value{.Measure = TMeasure::Value, .Store = TPairStore::None};
    const TCalcOptions tendency{.Measure = TMeasure::Tendency, .Store = TPairStore::None};
    TCalcOptions pairwise = tendency;
    pairwise.Missing = TMissingRule::Pairwise;
    TCalcOptions valuePairwise = value;
    valuePairwise.Missing = TMissingRule::Pairwise;
    TCalcOptions scaled = value;
    scaled.Scaling = TItemScaling::ZScore;
    const std::vector<TCase> cases = {
        {"value, answers", value, Mixed(700, 6, true, false, 0, 1)},
        {"value, answers, a large value in the last block", value, Mixed(700, 6, true, false, 3, 2)},
        {"tendency, reals", tendency, Mixed(650, 5, false, false, 0, 3)},
        {"tendency, answers, blanks left out", pairwise, Mixed(700, 6, true, true, 0, 4)},
        {"tendency, blanks left out, a large value in the last block", pairwise, Mixed(700, 6, true, true, 2, 5)},
        {"value, blanks left out, a large value in the last block", valuePairwise, Mixed(700, 4, true, true, 2, 6)},
        {"value, z-scores", scaled, Mixed(600, 4, false, false, 0, 7)},
    };
    const std::size_t k = 4;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::int32_t> items = AllItems(c.persons);
        const TLists whole =
            FindNearestNeighbours(*CreateCalculator(c.options, c.persons, items, TMissingCells()), k, 2);

        const TPersonList prepared = PreparePersons(c.options, c.persons, items, TMissingCells());
        const TSumPath path = SumPathFor(c.options, prepared, items);
        const std::vector<std::uint32_t> starts = {0, 250, 513, static_cast<std::uint32_t>(prepared.size())};
        const auto block = [&](std::size_t b) {
            return TPersonList(prepared.begin() + starts[b], prepared.begin() + starts[b + 1]);
        };
        std::vector<TTopNeighbours> keepers(prepared.size(), TTopNeighbours(k));
        const auto keep = [&](const TLists& lists, const std::vector<std::uint32_t>& global) {
            for (std::size_t p = 0; p < lists.size(); ++p)
                for (const TNeighbour& n : lists[p])
                    keepers[global[p]].Offer(static_cast<std::int32_t>(global[static_cast<std::size_t>(n.Person)]),
                                             n.Value);
        };
        for (std::size_t a = 0; a + 1 < starts.size(); ++a) {
            for (std::size_t b = a; b + 1 < starts.size(); ++b) {
                TPersonList persons = block(a);
                std::vector<std::uint32_t> global(persons.size());
                std::iota(global.begin(), global.end(), starts[a]);
                if (b != a) {
                    const TPersonList second = block(b);
                    persons.insert(persons.end(), second.begin(), second.end());
                    for (std::uint32_t p = starts[b]; p < starts[b + 1]; ++p)
                        global.push_back(p);
                }
                const auto calculator = CreatePreparedCalculator(c.options, persons, items, path);
                keep(a == b ? FindNearestNeighbours(*calculator, k, 1)
                            : FindNearestNeighboursAcross(*calculator, starts[a + 1] - starts[a], k, 2),
                     global);
            }
        }
        TLists blocks;
        for (TTopNeighbours& keeper : keepers)
            blocks.push_back(keeper.Take());
        ExpectSame(whole, blocks);
    }
}

// Across a split, only the pairs across it are offered: each person of one
// side hears of every person of the other side, and of nobody on its own.
TEST(NearestNeighboursTest, AcrossASplitOnlyThePairsAcrossIt)
{
    const TPersonList persons = Answers(9, 3, 5, 8);
    const auto calculator = Lean(TMeasure::Value, persons);
    std::uint64_t done = 0;
    const TLists lists = FindNearestNeighboursAcross(*calculator, 4, 100, 1, [&](std::uint64_t d) { done = d; });
    EXPECT_EQ(done, 4u * 5u);
    for (std::size_t p = 0; p < lists.size(); ++p) {
        EXPECT_EQ(lists[p].size(), p < 4 ? 5u : 4u) << p;
        for (const TNeighbour& n : lists[p])
            EXPECT_NE(p < 4, n.Person < 4) << p << " " << n.Person;
    }
}
