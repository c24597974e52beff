/*
 * Checks ClusterPersons against PlainClustering, an O(n^3) loop that merges the closest pair and
 * updates distances by each linkage's formula, on random distances, on heavy ties and on pairs
 * without a value, which both must treat as 2. Trees are compared merge by merge on ids, sizes and
 * heights. Further tests fix how CutIntoGroups, CutAtHeight and LeafOrder number and order persons
 * on a small line of points, and that a TAnalysisRun whose callback requests a stop ends the
 * clustering with EAnalysisStopped.
 */
#include "analysis/HierarchicalClustering.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using TFull = std::vector<std::vector<double>>;

// Each comparison runs over these four linkages.
const TLinkage Linkages[] = {TLinkage::Average, TLinkage::Complete, TLinkage::Single, TLinkage::Ward};

std::string NameOf(TLinkage linkage)
{
    switch (linkage) {
    case TLinkage::Average:
        return "average";
    case TLinkage::Complete:
        return "complete";
    case TLinkage::Single:
        return "single";
    case TLinkage::Ward:
        return "ward";
    }
    // Reached only for a value outside the four named linkages.
    return "?";
}

// The plain procedure, O(n^3): merge the closest pair of clusters, of equal
// distances the pair of the earliest first persons, and update the
// distances of the merged cluster by the linkage's formula.
TDendrogram PlainClustering(TFull d, TLinkage linkage)
{
    const int n = static_cast<int>(d.size());
    // NaN becomes 2 before any merge, matching the library's rule.
    for (auto& row : d)
        for (double& x : row)
            if (std::isnan(x))
                x = 2.0;
    std::vector<int> active;
    // node maps a live index to its dendrogram id: the person itself, or n + m after merge m.
    std::vector<int> size(n, 1), node(n);
    for (int i = 0; i < n; ++i)
        active.push_back(node[i] = i);
    TDendrogram result;
    result.PersonCount = n;
    while (active.size() > 1) {
        int a = -1, b = -1;
        double best = std::numeric_limits<double>::infinity();
        for (std::size_t x = 0; x < active.size(); ++x)
            for (std::size_t y = x + 1; y < active.size(); ++y)
                if (d[active[x]][active[y]] < best) {
                    best = d[active[x]][active[y]];
                    a = active[x];
                    b = active[y];
                }
        const double sa = size[a], sb = size[b];
        for (const int c : active) {
            if (c == a || c == b)
                continue;
            const double da = d[a][c], db = d[b][c], sc = size[c];
            double u = 0;
            switch (linkage) {
            case TLinkage::Average:
                // Size-weighted mean: with sa = 2, sb = 1, da = 0.3 and db = 0.6 it gives 0.4.
                u = (sa * da + sb * db) / (sa + sb);
                break;
            case TLinkage::Complete:
                u = std::max(da, db);
                break;
            case TLinkage::Single:
                u = std::min(da, db);
                break;
            case TLinkage::Ward: {
                const double t = 1.0 / (sa + sb + sc);
                // Ward's update on squared distances; max clamps a rounding dip below zero before
                // the square root.
                u = std::sqrt(std::max(0.0, (sc + sa) * t * da * da + (sc + sb) * t * db * db - sc * t * best * best));
                break;
            }
            }
            // Row a now holds the merged cluster, and b leaves active below.
            d[a][c] = d[c][a] = u;
        }
        size[a] += size[b];
        // The ids are recorded before node[a] takes the new id.
        result.Merges.push_back({node[a], node[b], best, size[a]});
        // The first merge gets id n, the next n + 1, and so on.
        node[a] = n + static_cast<int>(result.Merges.size()) - 1;
        active.erase(std::find(active.begin(), active.end(), b));
    }
    return result;
}

TDistanceMatrix Condensed(const TFull& d)
{
    TDistanceMatrix m(static_cast<std::int32_t>(d.size()));
    m.Fill([&d](std::int32_t i, std::int32_t j) { return d[i][j]; });
    return m;
}

TDendrogram Clustered(const TFull& d, TLinkage linkage)
{
    TDistanceMatrix m = Condensed(d);
    return ClusterPersons(m, linkage);
}

void ExpectSameTree(const TDendrogram& actual, const TDendrogram& expected, const std::string& what)
{
    ASSERT_EQ(actual.Merges.size(), expected.Merges.size()) << what;
    for (std::size_t m = 0; m < actual.Merges.size(); ++m) {
        const TMerge& a = actual.Merges[m];
        const TMerge& e = expected.Merges[m];
        ASSERT_TRUE(a.First == e.First && a.Second == e.Second && a.Size == e.Size)
            << what << ": merge " << m << " joins " << a.First << " and " << a.Second << ", expected " << e.First
            << " and " << e.Second;
        // Ids and sizes must match exactly; heights only within 1e-12.
        ASSERT_NEAR(a.Height, e.Height, 1e-12) << what << ": merge " << m;
    }
}

// Random symmetric distances: uniform in [0, 2), or, with `levels`, one of
// that many values 0, 0.25, 0.5, ... so that many are equal.
TFull RandomDistances(int n, std::mt19937& random, int levels = 0)
{
    std::uniform_real_distribution<double> uniform(0.0, 2.0);
    // max keeps the range valid when levels is 0 and the uniform draw is used instead.
    std::uniform_int_distribution<int> level(0, std::max(levels - 1, 0));
    TFull d(n, std::vector<double>(n, 0.0));
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            d[i][j] = d[j][i] = levels > 0 ? level(random) * 0.25 : uniform(random);
    return d;
}

}  // namespace

TEST(HierarchicalClusteringTest, MatchesThePlainProcedureForEveryLinkage)
{
    std::mt19937 random(7);
    for (const TLinkage linkage : Linkages)
        for (const int n : {2, 3, 8, 30, 90}) {
            const TFull d = RandomDistances(n, random);
            ExpectSameTree(Clustered(d, linkage), PlainClustering(d, linkage),
                           NameOf(linkage) + " " + std::to_string(n));
        }
}

TEST(HierarchicalClusteringTest, MatchesThePlainProcedureOnTies)
{
    // Few distinct distances, all sums of quarters: equal distances
    // everywhere, merged ones included.
    std::mt19937 random(5);
    for (const TLinkage linkage : Linkages)
        for (const int levels : {1, 2, 3, 5})
            for (const int n : {4, 12, 40}) {
                const TFull d = RandomDistances(n, random, levels);
                ExpectSameTree(Clustered(d, linkage), PlainClustering(d, linkage),
                               NameOf(linkage) + " " + std::to_string(n) + " persons, " + std::to_string(levels) +
                                   " levels");
            }
}

TEST(HierarchicalClusteringTest, PairsWithoutValueCountAsTwo)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    TFull d = {{0, 0.5, nan, 1.5}, {0.5, 0, 1.0, nan}, {nan, 1.0, 0, 0.2}, {1.5, nan, 0.2, 0}};
    TFull two = d;
    for (auto& row : two)
        for (double& x : row)
            if (std::isnan(x))
                x = 2.0;
    // PlainClustering also turns NaN into 2, so `two` only makes the expected input explicit.
    for (const TLinkage linkage : Linkages)
        ExpectSameTree(Clustered(d, linkage), PlainClustering(two, linkage), NameOf(linkage));
}

TEST(HierarchicalClusteringTest, CutsNumberGroupsByTheirFirstPerson)
{
    // Persons on a line at 5, 0, 5.1, 0.2, 9, 0.1: groups {1, 3, 5}, {0, 2}, {4}.
    const double at[] = {5, 0, 5.1, 0.2, 9, 0.1};
    TFull d(6, std::vector<double>(6));
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j)
            d[i][j] = std::fabs(at[i] - at[j]);
    for (const TLinkage linkage : Linkages) {
        const TDendrogram tree = Clustered(d, linkage);
        // {0, 2} is group 1 because person 0 comes first, {1, 3, 5} is group 2 and {4} is group 3.
        EXPECT_EQ(CutIntoGroups(tree, 3), (std::vector<std::int32_t>{1, 2, 1, 2, 3, 2})) << NameOf(linkage);
        EXPECT_EQ(CutIntoGroups(tree, 1), (std::vector<std::int32_t>(6, 1))) << NameOf(linkage);
        EXPECT_EQ(CutIntoGroups(tree, 6), (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6})) << NameOf(linkage);
        // Asking for more groups than persons gives each person a group of their own.
        EXPECT_EQ(CutIntoGroups(tree, 99), CutIntoGroups(tree, 6)) << NameOf(linkage);
        // Every merge within the three groups lies below 0.5 and every merge between them lies
        // above it.
        EXPECT_EQ(CutAtHeight(tree, 0.5), CutIntoGroups(tree, 3)) << NameOf(linkage);
        // Heights are never negative, so no merge falls below -1.
        EXPECT_EQ(CutAtHeight(tree, -1), CutIntoGroups(tree, 6)) << NameOf(linkage);
        // Each group's persons come out next to each other.
        EXPECT_EQ(LeafOrder(tree), (std::vector<std::int32_t>{0, 2, 4, 1, 5, 3})) << NameOf(linkage);
    }
    TDistanceMatrix none(0);
    EXPECT_TRUE(CutIntoGroups(ClusterPersons(none, TLinkage::Ward), 3).empty());
    TDistanceMatrix one(1);
    // A single person forms group 1.
    EXPECT_EQ(CutIntoGroups(ClusterPersons(one, TLinkage::Ward), 3), std::vector<std::int32_t>{1});
}

TEST(HierarchicalClusteringTest, StopsWhenAsked)
{
    std::mt19937 random(1);
    TDistanceMatrix m = Condensed(RandomDistances(50, random));
    std::stop_source stop;
    std::vector<double> shares;
    // The callback records each progress share and requests a stop once a share exceeds 0.3.
    TAnalysisRun run(
        [&](double share) {
            shares.push_back(share);
            if (share > 0.3)
                stop.request_stop();
        },
        stop.get_token());
    EXPECT_THROW(ClusterPersons(m, TLinkage::Complete, run), EAnalysisStopped);
    ASSERT_FALSE(shares.empty());
    EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end()));
    // The run stopped before it finished, so no share reached 1.
    EXPECT_LT(shares.back(), 1.0);
}
