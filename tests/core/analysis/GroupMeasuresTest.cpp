/*
 * Checks the grouping measures built on a hierarchical clustering against plain recomputations:
 * mean silhouettes per group count, the choice of the best group count, the per-group profile of
 * answers and similarities, the classical scaling map of persons, and a whole grouping run on a
 * finished matrix. Full square matrices of doubles are the test input, and Condensed turns them
 * into the TDistanceMatrix the library reads. A pair without a value is written as NaN, and every
 * recomputation here counts it as distance 2.
 */
#include "analysis/GroupMeasures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "analysis/MatrixClusterOrder.h"
#include "analysis/MatrixGroups.h"
#include "analysis/PersonMap.h"
#include "calc/TEuclideanCalculator.h"

namespace {

using TFull = std::vector<std::vector<double>>;
// Marks a pair without a value; each check below expects it to weigh as distance 2.
const double Nan = std::numeric_limits<double>::quiet_NaN();

TDistanceMatrix Condensed(const TFull& d)
{
    TDistanceMatrix m(static_cast<std::int32_t>(d.size()));
    // Fill calls the lambda for the pairs the condensed matrix stores, and the lambda reads them
    // from the full square matrix.
    m.Fill([&d](std::int32_t i, std::int32_t j) { return d[i][j]; });
    return m;
}

TFull RandomDistances(int n, std::mt19937& random)
{
    // Distances fall in [0, 2), so the value 2 given to NaN pairs is at the top of the range.
    std::uniform_real_distribution<double> uniform(0.0, 2.0);
    TFull d(n, std::vector<double>(n, 0.0));
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            d[i][j] = d[j][i] = uniform(random);
    return d;
}

// The silhouette of one grouping, person by person, straight from its
// definition.
double PlainMeanSilhouette(const TFull& d, const std::vector<std::int32_t>& group)
{
    const int n = static_cast<int>(d.size());
    // NaN pairs are read as 2, as the library is expected to read them.
    const auto dist = [&](int i, int j) { return std::isnan(d[i][j]) ? 2.0 : d[i][j]; };
    double total = 0;
    for (int i = 0; i < n; ++i) {
        // Eleven slots let group numbers 1 to 10 index directly; slot 0 stays unused.
        std::vector<double> sum(11, 0.0);
        std::vector<int> count(11, 0);
        for (int j = 0; j < n; ++j)
            if (j != i) {
                sum[group[j]] += dist(i, j);
                ++count[group[j]];
            }
        // A person alone in its group is skipped but still counts in the divisor n, so its width
        // is 0.
        if (count[group[i]] == 0)
            continue;
        const double a = sum[group[i]] / count[group[i]];
        double b = std::numeric_limits<double>::infinity();
        for (int g = 1; g <= 10; ++g)
            if (g != group[i] && count[g] > 0)
                b = std::min(b, sum[g] / count[g]);
        // Width (b - a) / max(a, b): with a = 0.5 and b = 1.0 it is 0.5, and it is negative when
        // the nearest other group is closer than the own one.
        total += (b - a) / std::max(a, b);
    }
    return total / n;
}

}  // namespace

TEST(GroupMeasuresTest, SilhouettesAgreeWithTheirDefinition)
{
    std::mt19937 random(4);
    for (const int n : {3, 6, 11, 40}) {
        TFull d = RandomDistances(n, random);
        d[0][2] = d[2][0] = Nan;  // counts as 2
        for (const TLinkage linkage : {TLinkage::Average, TLinkage::Ward, TLinkage::Single}) {
            // The clustering gets a matrix of its own and MeanSilhouettes a fresh one, so the
            // silhouettes read the original distances whatever the clustering does to its matrix.
            TDistanceMatrix work = Condensed(d);
            const TDendrogram tree = ClusterPersons(work, linkage);
            const std::vector<TSilhouette> widths = MeanSilhouettes(Condensed(d), tree);
            // One entry per group count from 2 to min(10, n - 1): 1 entry for 3 persons, 9 for 40.
            ASSERT_EQ(widths.size(), static_cast<std::size_t>(std::min(10, n - 1) - 1)) << n;
            for (const TSilhouette& s : widths)
                EXPECT_NEAR(s.MeanWidth, PlainMeanSilhouette(d, CutIntoGroups(tree, s.Groups)), 1e-12)
                    << n << " persons, " << s.Groups << " groups";
        }
    }
    // With two persons the range 2..min(10, 1) is empty, so no silhouettes come back.
    EXPECT_TRUE(MeanSilhouettes(TDistanceMatrix(2), TDendrogram{.PersonCount = 2, .Merges = {{0, 1, 0, 2}}}).empty());
}

TEST(GroupMeasuresTest, BestGroupCountTakesTheFewerGroupsOnTies)
{
    // No silhouettes give a count of 0.
    EXPECT_EQ(BestGroupCount({}), 0);
    // 3 and 4 groups tie at 0.4, and the smaller count wins.
    EXPECT_EQ(BestGroupCount({{2, 0.1}, {3, 0.4}, {4, 0.4}, {5, -0.2}}), 3);
    // With every width negative the highest still wins.
    EXPECT_EQ(BestGroupCount({{2, -0.3}, {3, -0.5}}), 2);
}

TEST(GroupMeasuresTest, ProfileOfGroups)
{
    // Items 0 and 2 of four persons; person 3 left item 2 out; pair (0, 3)
    // has no similarity.
    TPersonList persons;
    persons.emplace_back(u"a", std::vector<long double>{1, 99, 10});
    persons.emplace_back(u"b", std::vector<long double>{3, 99, 20});
    persons.emplace_back(u"c", std::vector<long double>{5, 99, 7});
    persons.emplace_back(u"d", std::vector<long double>{6, 99, std::numeric_limits<long double>::quiet_NaN()});
    const TFull d = {{0, 0.2, 0.9, Nan}, {0.2, 0, 0.7, 0.5}, {0.9, 0.7, 0, 0.4}, {Nan, 0.5, 0.4, 0}};
    const std::vector<std::int32_t> groups = {1, 1, 2, 1};
    const TGroupProfile p = ProfileGroups(persons, {0, 2}, groups, Condensed(d));
    ASSERT_EQ(p.GroupCount, 2);
    EXPECT_EQ(p.Sizes, (std::vector<std::int32_t>{3, 1}));
    // Group 1 is persons 0, 1 and 3, with item 0 values 1, 3 and 6: mean 10/3; squared deviations
    // 49/9, 1/9 and 64/9 over 3 persons give the population variance 114/27.
    EXPECT_NEAR(p.Means[0][0], 10.0 / 3, 1e-12);
    EXPECT_NEAR(p.StandardDeviations[0][0], std::sqrt((49.0 + 1 + 64) / 27), 1e-12);
    EXPECT_DOUBLE_EQ(p.Means[0][1], 15);  // the left-out answer takes no part
    EXPECT_DOUBLE_EQ(p.StandardDeviations[0][1], 5);
    EXPECT_DOUBLE_EQ(p.Means[1][1], 7);
    EXPECT_DOUBLE_EQ(p.StandardDeviations[1][1], 0);
    // Similarity is 1 minus distance: 0.2 gives 0.8 and 0.5 gives 0.5.
    EXPECT_NEAR(p.MeanSimilarity(1, 1), (0.8 + 0.5) / 2, 1e-12);  // (0,1), (1,3); (0,3) has no value
    // Pairs across the groups are (0,2), (1,2) and (3,2), with distances 0.9, 0.7 and 0.4.
    EXPECT_NEAR(p.MeanSimilarity(1, 2), (0.1 + 0.3 + 0.6) / 3, 1e-12);
    EXPECT_EQ(p.MeanSimilarity(2, 1), p.MeanSimilarity(1, 2));
    EXPECT_TRUE(std::isnan(p.MeanSimilarity(2, 2)));  // one person: no pairs within
}

TEST(PersonMapTest, PlanePointsComeBackUpToTurning)
{
    std::mt19937 random(8);
    std::uniform_real_distribution<double> uniform(-0.5, 0.5);
    const int n = 60;
    std::vector<double> x(n), y(n);
    for (int i = 0; i < n; ++i) {
        // x spans [-1, 1] and y spans [-0.25, 0.25].
        x[i] = 2 * uniform(random);  // wider than high: x is the first axis
        y[i] = uniform(random) / 2;
    }
    TFull d(n, std::vector<double>(n, 0.0));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            d[i][j] = std::hypot(x[i] - x[j], y[i] - y[j]);
    // The points lie in a plane, so two axes rebuild every distance, and only two eigenvalues
    // carry weight.
    const TPersonMap map = ClassicalScaling(Condensed(d));
    EXPECT_TRUE(map.Converged);
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            ASSERT_NEAR(std::hypot(map.X[i] - map.X[j], map.Y[i] - map.Y[j]), d[i][j], 1e-8) << i << "," << j;
    EXPECT_NEAR(map.ExplainedShares[0] + map.ExplainedShares[1], 1.0, 1e-10);
    EXPECT_GT(map.ExplainedShares[0], map.ExplainedShares[1]);
}

TEST(PersonMapTest, AxesAreTheLeadingEigenvectors)
{
    // Distances that no plane holds, with a pair without a value (2).
    std::mt19937 random(9);
    const int n = 45;
    TFull d = RandomDistances(n, random);
    d[3][7] = d[7][3] = Nan;
    // The third argument sets the thread count; the run on one thread must give the same bits.
    const TPersonMap map = ClassicalScaling(Condensed(d), {}, 2);
    ASSERT_TRUE(map.Converged);
    const TPersonMap oneThread = ClassicalScaling(Condensed(d), {}, 1);
    EXPECT_EQ(oneThread.X, map.X);  // the same bits on any number of threads
    EXPECT_EQ(oneThread.Y, map.Y);
    // B = -1/2 J D^2 J in full.
    std::vector<std::vector<double>> b(n, std::vector<double>(n));
    std::vector<double> rowMean(n, 0.0);
    double mean = 0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            // A NaN pair enters squared as 4, that is 2 squared.
            const double v = std::isnan(d[i][j]) ? 4.0 : d[i][j] * d[i][j];
            // The rows are symmetric, so rowMean also serves as the column mean in the centring
            // below.
            rowMean[i] += v / n;
            mean += v / n / n;
        }
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            b[i][j] = -0.5 * ((std::isnan(d[i][j]) ? 4.0 : d[i][j] * d[i][j]) - rowMean[i] - rowMean[j] + mean);
    double trace = 0;
    for (int i = 0; i < n; ++i)
        trace += b[i][i];
    for (int k = 0; k < 2; ++k) {
        const std::vector<double>& v = k == 0 ? map.X : map.Y;
        const double lambda = map.Eigenvalues[k];
        // Each share is the eigenvalue over the trace of B.
        EXPECT_NEAR(map.ExplainedShares[k], lambda / trace, 1e-12);
        double norm2 = 0;
        for (int i = 0; i < n; ++i)
            norm2 += v[i] * v[i];
        EXPECT_NEAR(norm2, lambda, 1e-9 * lambda);  // coordinates scaled by sqrt(lambda)
        for (int i = 0; i < n; ++i) {
            double bv = 0;
            for (int j = 0; j < n; ++j)
                bv += b[i][j] * v[j];
            // B v equals lambda v on each coordinate, so each axis is an eigenvector.
            ASSERT_NEAR(bv, lambda * v[i], 1e-7 * lambda) << k << " " << i;
        }
    }
    // Power iteration on B + shift finds nothing above the first eigenvalue.
    std::vector<double> u(n, 1.0), w(n);
    // Double centring makes every row of B sum to zero, so an all-ones start would stay on
    // eigenvalue 0; one raised entry breaks that.
    u[0] = 3;
    // The shift lifts the negative eigenvalues of a B that no plane holds, so that they do not win
    // by magnitude.
    const double shift = 10;
    double rayleigh = 0;
    for (int it = 0; it < 3000; ++it) {
        double norm = 0;
        for (int i = 0; i < n; ++i) {
            w[i] = shift * u[i];
            for (int j = 0; j < n; ++j)
                w[i] += b[i][j] * u[j];
            norm += w[i] * w[i];
        }
        norm = std::sqrt(norm);
        // With u of unit length, u·(B + shift)u estimates the top eigenvalue of the shifted
        // matrix.
        rayleigh = 0;
        for (int i = 0; i < n; ++i)
            rayleigh += u[i] * w[i];
        for (int i = 0; i < n; ++i)
            u[i] = w[i] / norm;
    }
    // Taking the shift back off gives the top eigenvalue of B.
    EXPECT_NEAR(rayleigh - shift, map.Eigenvalues[0], 1e-6);
    EXPECT_GE(map.Eigenvalues[0], map.Eigenvalues[1]);
}

TEST(PersonMapTest, SmallCasesAndStop)
{
    EXPECT_TRUE(ClassicalScaling(TDistanceMatrix(0)).X.empty());
    EXPECT_EQ(ClassicalScaling(TDistanceMatrix(1)).X, std::vector<double>{0.0});
    TDistanceMatrix two(2);
    two.At(0, 1) = 1.5;
    const TPersonMap line = ClassicalScaling(two);
    EXPECT_NEAR(std::fabs(line.X[0] - line.X[1]), 1.5, 1e-12);
    // The two persons sit at +0.75 and -0.75.
    EXPECT_NEAR(line.X[0], 0.75, 1e-12);  // the larger coordinate is positive
    EXPECT_NEAR(line.ExplainedShares[0], 1.0, 1e-12);

    std::mt19937 random(2);
    std::stop_source stop;
    // The stop is requested before the call, so the scaling throws instead of returning a map.
    stop.request_stop();
    EXPECT_THROW(ClassicalScaling(Condensed(RandomDistances(10, random)), TAnalysisRun({}, stop.get_token())),
                 EAnalysisStopped);
}

TEST(MatrixGroupsTest, WholeRunOnAFinishedMatrix)
{
    // Persons 0..7 with answers that fall into two kinds.
    TPersonList persons;
    // Even persons answer 1 or 2 and odd persons 4 or 5.
    const long double answers[8][4] = {{1, 2, 1, 2}, {5, 4, 5, 5}, {1, 1, 2, 2}, {5, 5, 4, 4},
                                       {2, 1, 1, 1}, {4, 5, 5, 4}, {1, 2, 2, 1}, {5, 4, 4, 5}};
    for (const auto& row : answers)
        persons.emplace_back(u"p", std::vector<long double>(row, row + 4));
    TEuclideanCalculator calculator(std::move(persons), {0, 1, 2, 3});
    calculator.RunAll(1);
    const TMatrixGroups groups = GroupMatrix(calculator, TLinkage::Average);
    EXPECT_EQ(groups.Order, MatrixClusterOrder(calculator));
    EXPECT_EQ(groups.BestGroupCount, 2);
    // Groups are numbered by their first person, so person 0's group is 1.
    EXPECT_EQ(CutIntoGroups(groups.Dendrogram, 2), (std::vector<std::int32_t>{1, 2, 1, 2, 1, 2, 1, 2}));
    const TGroupProfile profile = ProfileMatrixGroups(calculator, CutIntoGroups(groups.Dendrogram, 2));
    EXPECT_EQ(profile.Sizes, (std::vector<std::int32_t>{4, 4}));
    // Item 0 of group 1 is 1, 1, 2 and 1: mean 1.25.
    EXPECT_DOUBLE_EQ(profile.Means[0][0], 1.25);
    EXPECT_GT(profile.MeanSimilarity(1, 1), profile.MeanSimilarity(1, 2));
    const TPersonMap map = MapMatrix(calculator);
    // The sign of an axis is arbitrary, so each person is compared with person 1: odd persons
    // share its side and even persons take the other.
    for (int p = 0; p < 8; ++p)  // the first axis parts the kinds
        EXPECT_EQ(map.X[static_cast<std::size_t>(p)] > 0, map.X[1] > 0 ? p % 2 == 1 : p % 2 == 0) << p;
}
