/*
 * These tests check ClusterOrder, which turns a pair-distance function over n persons into an
 * ordering of the persons by average-linkage clustering. A brute-force reference in the anonymous
 * namespace recomputes every cluster distance on every round, and random tables must give exactly
 * its order. Other cases pin down a worked example, zero to five persons, repeated runs on tied
 * tables, and the progress callback. The progress callback reports thousandths, and returning
 * false from it gives an empty result.
 */
#include "analysis/TClusterOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

// Plain average linkage: merge the closest pair of clusters (the earliest
// pair on ties), the earlier cluster first, recomputing each cluster
// distance as the mean over all member pairs.
std::vector<std::int32_t> PlainClusterOrder(const std::vector<std::vector<double>>& d)
{
    // Each person starts as a one-member cluster. Members are appended in merge order, so the last
    // cluster left is the final order.
    std::vector<std::vector<std::int32_t>> clusters;
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(d.size()); ++i)
        clusters.push_back({i});
    auto linkage = [&](const std::vector<std::int32_t>& a, const std::vector<std::int32_t>& b) {
        double sum = 0;
        for (const std::int32_t i : a)
            for (const std::int32_t j : b)
                sum += d[i][j];
        // Mean over all |a|·|b| cross pairs, recomputed from scratch each round. This is why the
        // reference is only run on tables of up to 45 persons.
        return sum / static_cast<double>(a.size() * b.size());
    };
    while (clusters.size() > 1) {
        std::size_t bestA = 0, bestB = 1;
        double best = std::numeric_limits<double>::infinity();
        // The strict < keeps the first pair in (a, b) scan order on ties. Because bestA < bestB
        // always holds, the earlier cluster's members end up in front.
        for (std::size_t a = 0; a < clusters.size(); ++a)
            for (std::size_t b = a + 1; b < clusters.size(); ++b)
                if (const double l = linkage(clusters[a], clusters[b]); l < best) {
                    best = l;
                    bestA = a;
                    bestB = b;
                }
        // Erasing bestB after appending it into bestA leaves bestA's index unchanged, since bestB
        // is larger. The remaining clusters keep their relative order.
        clusters[bestA].insert(clusters[bestA].end(), clusters[bestB].begin(), clusters[bestB].end());
        clusters.erase(clusters.begin() + static_cast<std::ptrdiff_t>(bestB));
    }
    return clusters.front();
}

TPairDistance FromMatrix(const std::vector<std::vector<double>>& d)
{
    // The lambda holds a reference to d, so the matrix must outlive the returned function. Every
    // caller here passes a named local.
    return [&d](std::int32_t i, std::int32_t j) { return d[i][j]; };
}

}  // namespace

TEST(ClusterOrderTest, WorkedExample)
{
    // Persons on a line at 0, 10, 1, 11, 5: {0, 2} and {1, 3} form first,
    // then 4 joins {0, 2} (mean distance 4.5 against 5.5), then the rest.
    const double at[] = {0, 10, 1, 11, 5};
    std::vector<std::vector<double>> d(5, std::vector<double>(5));
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j)
            d[i][j] = std::fabs(at[i] - at[j]);
    // The table is |at[i] − at[j]|: symmetric with a zero diagonal. Pairs (0,2) and (1,3) both sit
    // at distance 1, and (0,2) is found first.
    EXPECT_EQ(ClusterOrder(5, FromMatrix(d)), (std::vector<std::int32_t>{0, 2, 4, 1, 3}));
}

TEST(ClusterOrderTest, SmallCases)
{
    // An empty distance function is passed for 0 and 1 persons, so no distance may be asked for
    // there.
    EXPECT_TRUE(ClusterOrder(0, {}).empty());
    EXPECT_EQ(ClusterOrder(1, {}), std::vector<std::int32_t>{0});
    EXPECT_EQ(ClusterOrder(2, [](std::int32_t, std::int32_t) { return 1.0; }), (std::vector<std::int32_t>{0, 1}));
    // All equal: the earliest persons merge first and stay first.
    EXPECT_EQ(ClusterOrder(5, [](std::int32_t, std::int32_t) { return 0.5; }),
              (std::vector<std::int32_t>{0, 1, 2, 3, 4}));
}

TEST(ClusterOrderTest, MatchesPlainAverageLinkageOnRandomTables)
{
    // The fixed seed makes every table reproducible. The diagonal stays 0 and each pair is written
    // to both cells, keeping d symmetric.
    std::mt19937 random(11);
    std::uniform_real_distribution<double> uniform(0.0, 2.0);
    for (const int n : {3, 7, 20, 45}) {
        std::vector<std::vector<double>> d(n, std::vector<double>(n, 0.0));
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j)
                d[i][j] = d[j][i] = uniform(random);
        EXPECT_EQ(ClusterOrder(n, FromMatrix(d)), PlainClusterOrder(d)) << n << " persons";
    }
}

TEST(ClusterOrderTest, SameOrderEveryTimeOnTies)
{
    // Few distinct distances: many ties.
    std::mt19937 random(3);
    // Distances are 0, 0.5, 1 or 1.5, so many pairs tie.
    std::uniform_int_distribution<int> level(0, 3);
    const int n = 30;
    std::vector<std::vector<double>> d(n, std::vector<double>(n, 0.0));
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            d[i][j] = d[j][i] = level(random) / 2.0;
    const std::vector<std::int32_t> first = ClusterOrder(n, FromMatrix(d));
    EXPECT_EQ(ClusterOrder(n, FromMatrix(d)), first);
    // Sorting and comparing against 0..n−1 checks that the order is a permutation, with no person
    // lost or repeated.
    std::vector<std::int32_t> sorted = first;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < n; ++i)
        ASSERT_EQ(sorted[i], i);
}

// The progress grows in thousandths up to its total and does not change the
// order; a stop before the end gives no order at all.
TEST(ClusterOrderTest, ProgressCountsStepsAndStops)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<double> uniform(0.0, 2.0);
    const int n = 40;
    std::vector<std::vector<double>> d(n, std::vector<double>(n, 0.0));
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            d[i][j] = d[j][i] = uniform(random);

    std::vector<std::uint64_t> seen;
    const std::vector<std::int32_t> order =
        ClusterOrder(n, FromMatrix(d), [&](std::uint64_t done, std::uint64_t total) {
            // The total stays 1000 for 40 persons, so `done` counts thousandths rather than merge
            // steps. The final report may land anywhere from 990 to 1000.
            EXPECT_EQ(total, 1000u);
            seen.push_back(done);
            return true;
        });
    EXPECT_EQ(order, ClusterOrder(n, FromMatrix(d)));
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_GE(seen.back(), 990u);
    EXPECT_LE(seen.back(), 1000u);

    // The callback returns false once `done` reaches stopAt. Even the earliest stop, at 1, must
    // yield no order at all.
    for (const std::uint64_t stopAt : {std::uint64_t{1}, std::uint64_t{500}}) {
        SCOPED_TRACE(stopAt);
        EXPECT_TRUE(
            ClusterOrder(n, FromMatrix(d), [&](std::uint64_t done, std::uint64_t) { return done < stopAt; }).empty());
    }
}
