/*
 * These tests check RankNeighbours and TTopNeighbours. RankNeighbours ranks every other person
 * against one person by a pair value that may be absent, returning highest and lowest lists plus a
 * count of pairs with no value. TTopNeighbours keeps the best k of a stream of offers, and must
 * match a full sort by TTopNeighbours::RanksBefore cut to k.
 */
#include "analysis/TNeighbourRanking.h"
#include "analysis/TTopNeighbours.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <utility>
#include <vector>

namespace {

std::vector<std::int32_t> PersonsOf(const std::vector<TNeighbour>& list)
{
    std::vector<std::int32_t> persons;
    for (const TNeighbour& n : list)
        persons.push_back(n.Person);
    return persons;
}

// A symmetric table of values for 6 persons; pairs not listed have no value.
TPairValueSource Table(std::map<std::pair<int, int>, long double> values)
{
    // The map is held by value, so the source outlives the argument. Ordering the pair as (min,
    // max) makes (i, j) and (j, i) find the same entry.
    return [values](std::int32_t i, std::int32_t j) -> std::optional<long double> {
        const auto found = values.find({std::min(i, j), std::max(i, j)});
        if (found == values.end())
            return std::nullopt;
        return found->second;
    };
}

}  // namespace

TEST(NeighbourRankingTest, RanksByValueWithTiesInFileOrder)
{
    // Person 2 against the others: 0.5, 0.9, -, 0.5, -0.8, 0.9
    const TPairValueSource values =
        Table({{{0, 2}, 0.5L}, {{1, 2}, 0.9L}, {{2, 3}, 0.5L}, {{2, 4}, -0.8L}, {{2, 5}, 0.9L}});
    struct Case {
        std::size_t top, bottom;
        std::vector<std::int32_t> highest, lowest;
    };
    // The full ranking is 1, 5, 0, 3, 4: ties such as 0.9 for 1 and 5 go by person. Lowest is the
    // tail of that ranking in the same order, without persons already in Highest. For example,
    // bottom 2 gives {3, 4}, and top 4 leaves only {4}.
    const Case cases[] = {
        {10, 0, {1, 5, 0, 3, 4}, {}},
        {2, 0, {1, 5}, {}},
        {3, 1, {1, 5, 0}, {4}},
        {1, 2, {1}, {3, 4}},
        {4, 4, {1, 5, 0, 3}, {4}},  // the lowest never repeat the highest
        {0, 0, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "top " << c.top << " bottom " << c.bottom);
        // Person 2 is never ranked against itself. All five other pairs have values, so Missing is
        // 0.
        const TNeighbourRanking ranking = RankNeighbours(6, 2, values, c.top, c.bottom);
        EXPECT_EQ(PersonsOf(ranking.Highest), c.highest);
        EXPECT_EQ(PersonsOf(ranking.Lowest), c.lowest);
        EXPECT_EQ(ranking.Missing, 0);
    }
}

TEST(NeighbourRankingTest, PairsWithoutValueAreCountedNotRanked)
{
    // Of person 0's three pairs, only (0,3) has a value. Pairs (0,1) and (0,2) count as Missing,
    // and the self pair does not.
    const TNeighbourRanking ranking = RankNeighbours(4, 0, Table({{{0, 3}, 0.25L}}), 5);
    EXPECT_EQ(PersonsOf(ranking.Highest), std::vector<std::int32_t>{3});
    EXPECT_EQ(ranking.Highest.front().Value, 0.25L);
    EXPECT_EQ(ranking.Missing, 2);
}

TEST(TopNeighboursTest, KeepsTheSameAsAFullSortOfAStream)
{
    std::mt19937 random(7);
    // 21 levels over 100 persons force ties. k of 0 must keep nothing, and k of 200 keeps all 100.
    std::uniform_int_distribution<int> value(0, 20);  // few distinct values: many ties
    for (const std::size_t k : {std::size_t{0}, std::size_t{1}, std::size_t{5}, std::size_t{200}}) {
        std::vector<TNeighbour> all;
        TTopNeighbours top(k);
        for (std::int32_t person = 0; person < 100; ++person) {
            const long double v = value(random) / 20.0L;
            all.push_back({person, v});
            top.Offer(person, v);
        }
        // std::sort is not stable, so with ties the reference order rests on RanksBefore alone.
        std::sort(all.begin(), all.end(), TTopNeighbours::RanksBefore);
        all.resize(std::min(k, all.size()));
        const std::vector<TNeighbour> kept = top.Take();
        EXPECT_EQ(PersonsOf(kept), PersonsOf(all)) << "k " << k;
    }
}
