/*
 * Computes, from the clustering's distances, the mean silhouette width of each cut into
 * 2..maxGroups groups and picks the best count; it also profiles a given grouping by per-group
 * item means, standard deviations and mean pair similarities. MeanSilhouettes reads each stored
 * pair once, summing each person's distances per group of the finest cut, then builds every
 * coarser cut's sums from those, since a coarser cut of a dendrogram only joins whole fine groups.
 * Groups are numbered from 1 and stored at index g - 1. Progress goes to the run as pairs done out
 * of n(n-1)/2.
 */
#include "analysis/GroupMeasures.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

std::vector<TSilhouette> MeanSilhouettes(const TDistanceMatrix& distances, const TDendrogram& dendrogram,
                                         std::int32_t maxGroups, TAnalysisRun run)
{
    const std::int32_t n = distances.PersonCount();
    // A cut needs at least one person to spare: n = 3 gives largest 2, while n = 2 gives 1 and an
    // empty result.
    const std::int32_t largest = std::min(maxGroups, n - 1);
    std::vector<TSilhouette> result;
    if (largest < 2)
        return result;

    // Sums of distances from each person to each group of the finest cut;
    // every coarser cut joins whole groups of it.
    const std::int32_t fine = largest;
    const std::vector<std::int32_t> fineGroup = CutIntoGroups(dendrogram, fine);
    std::vector<double> sums(static_cast<std::size_t>(n) * static_cast<std::size_t>(fine), 0.0);
    const std::uint64_t total = static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(n - 1) / 2;
    std::uint64_t done = 0;
    for (std::int32_t i = 0; i + 1 < n; ++i) {
        // Row i holds only the distances to persons i+1..n-1, so person j is at j - i - 1.
        const double* row = distances.Row(i);
        double* own = sums.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(fine);
        const std::size_t gi = static_cast<std::size_t>(fineGroup[static_cast<std::size_t>(i)] - 1);
        for (std::int32_t j = i + 1; j < n; ++j) {
            const double x = ClusterDistance(row[j - i - 1]);
            const std::size_t gj = static_cast<std::size_t>(fineGroup[static_cast<std::size_t>(j)] - 1);
            // Each pair is added twice: to i's sum toward j's group and to j's sum toward i's
            // group.
            own[gj] += x;
            sums[static_cast<std::size_t>(j) * static_cast<std::size_t>(fine) + gi] += x;
        }
        done += static_cast<std::uint64_t>(n - i - 1);
        run.Step(done, total);
    }

    std::vector<std::int32_t> fineSize(static_cast<std::size_t>(fine), 0);
    for (const std::int32_t g : fineGroup)
        ++fineSize[static_cast<std::size_t>(g - 1)];
    // Each fine group lies wholly in one group of this cut, so writing coarseOf once per person
    // just repeats the same value.
    for (std::int32_t k = 2; k <= largest; ++k) {
        const std::vector<std::int32_t> group = CutIntoGroups(dendrogram, k);
        // The group of this cut that each fine group lies in.
        std::vector<std::int32_t> coarseOf(static_cast<std::size_t>(fine), 0);
        std::vector<std::int32_t> size(static_cast<std::size_t>(k), 0);
        for (std::int32_t i = 0; i < n; ++i) {
            coarseOf[static_cast<std::size_t>(fineGroup[static_cast<std::size_t>(i)] - 1)] =
                group[static_cast<std::size_t>(i)] - 1;
            ++size[static_cast<std::size_t>(group[static_cast<std::size_t>(i)] - 1)];
        }
        double widthSum = 0;
        std::vector<double> toGroup(static_cast<std::size_t>(k));
        for (std::int32_t i = 0; i < n; ++i) {
            const std::size_t own = static_cast<std::size_t>(group[static_cast<std::size_t>(i)] - 1);
            // A person alone in its group adds width 0 but still counts in the division by n
            // below.
            if (size[own] < 2)
                continue;
            std::fill(toGroup.begin(), toGroup.end(), 0.0);
            const double* s = sums.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(fine);
            for (std::int32_t g = 0; g < fine; ++g)
                toGroup[static_cast<std::size_t>(coarseOf[static_cast<std::size_t>(g)])] += s[g];
            // Self distances were never summed, so the own-group mean divides by size - 1: three
            // persons with a sum of 1.2 give a = 0.6.
            const double a = toGroup[own] / static_cast<double>(size[own] - 1);
            double b = std::numeric_limits<double>::infinity();
            for (std::size_t h = 0; h < toGroup.size(); ++h)
                if (h != own)
                    b = std::min(b, toGroup[h] / static_cast<double>(size[h]));
            const double larger = std::max(a, b);
            // When a and b are both 0 the width is taken as 0.
            if (larger > 0)
                widthSum += (b - a) / larger;
        }
        result.push_back({k, widthSum / static_cast<double>(n)});
    }
    return result;
}

std::int32_t BestGroupCount(const std::vector<TSilhouette>& silhouettes)
{
    std::int32_t best = 0;
    double bestWidth = -std::numeric_limits<double>::infinity();
    // Strict comparison keeps the first of equal widths, which is the fewer groups since cuts
    // arrive in ascending order; an empty list returns 0.
    for (const TSilhouette& s : silhouettes)
        if (s.MeanWidth > bestWidth) {
            bestWidth = s.MeanWidth;
            best = s.Groups;
        }
    return best;
}

TGroupProfile ProfileGroups(const TPersonList& persons, const std::vector<std::int32_t>& items,
                            const std::vector<std::int32_t>& groups, const TDistanceMatrix& distances, TAnalysisRun run)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    TGroupProfile profile;
    const std::size_t n = groups.size();
    // The group count is the largest group number seen.
    for (const std::int32_t g : groups)
        profile.GroupCount = std::max(profile.GroupCount, g);
    const std::size_t k = static_cast<std::size_t>(profile.GroupCount);
    profile.Sizes.assign(k, 0);
    for (const std::int32_t g : groups)
        ++profile.Sizes[static_cast<std::size_t>(g - 1)];

    profile.Means.assign(k, std::vector<double>(items.size(), nan));
    profile.StandardDeviations.assign(k, std::vector<double>(items.size(), nan));
    for (std::size_t item = 0; item < items.size(); ++item) {
        const std::size_t at = static_cast<std::size_t>(items[item]);
        // Two passes per item in long double: sums and counts first, then squared deviations from
        // each group's mean.
        std::vector<long double> sum(k, 0.0L);
        std::vector<std::size_t> count(k, 0);
        for (std::size_t p = 0; p < n; ++p)
            if (const long double v = persons[p].Values()[at]; !std::isnan(v)) {
                sum[static_cast<std::size_t>(groups[p] - 1)] += v;
                ++count[static_cast<std::size_t>(groups[p] - 1)];
            }
        std::vector<long double> squares(k, 0.0L);
        for (std::size_t p = 0; p < n; ++p) {
            const std::size_t g = static_cast<std::size_t>(groups[p] - 1);
            if (const long double v = persons[p].Values()[at]; !std::isnan(v)) {
                // count[g] is at least 1 here, since this same non-NaN value was counted in the
                // first pass.
                const long double deviation = v - sum[g] / static_cast<long double>(count[g]);
                squares[g] += deviation * deviation;
            }
        }
        for (std::size_t g = 0; g < k; ++g)
            if (count[g] > 0) {
                profile.Means[g][item] = static_cast<double>(sum[g] / static_cast<long double>(count[g]));
                // Population form: the sum of squares divides by count, not count - 1.
                profile.StandardDeviations[g][item] =
                    static_cast<double>(std::sqrt(squares[g] / static_cast<long double>(count[g])));
            }
    }

    std::vector<double> sums(k * k, 0.0);
    std::vector<std::uint64_t> counts(k * k, 0);
    const std::int32_t m = distances.PersonCount();
    // The max guards m = 0, where m - 1 would be negative.
    const std::uint64_t total = static_cast<std::uint64_t>(m) * static_cast<std::uint64_t>(std::max(m - 1, 0)) / 2;
    std::uint64_t done = 0;
    for (std::int32_t i = 0; i + 1 < m; ++i) {
        const double* row = distances.Row(i);
        const std::size_t gi = static_cast<std::size_t>(groups[static_cast<std::size_t>(i)] - 1);
        for (std::int32_t j = i + 1; j < m; ++j) {
            const double x = row[j - i - 1];
            if (std::isnan(x))
                continue;
            const std::size_t gj = static_cast<std::size_t>(groups[static_cast<std::size_t>(j)] - 1);
            // Each pair of groups is kept once in the upper triangle, min row and max column, and
            // mirrored when the means are filled.
            const std::size_t cell = std::min(gi, gj) * k + std::max(gi, gj);
            sums[cell] += 1.0 - x;
            ++counts[cell];
        }
        done += static_cast<std::uint64_t>(m - i - 1);
        run.Step(done, total);
    }
    profile.MeanSimilarities.assign(k * k, nan);
    for (std::size_t g = 0; g < k; ++g)
        for (std::size_t h = g; h < k; ++h)
            if (counts[g * k + h] > 0)
                profile.MeanSimilarities[g * k + h] = profile.MeanSimilarities[h * k + g] =
                    sums[g * k + h] / static_cast<double>(counts[g * k + h]);
    return profile;
}
