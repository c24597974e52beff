/*
 * Computes value similarity, 1 / (1 + distance), between persons over the chosen items, one pair
 * at a time (Compute) or in runs of consecutive pairs (ComputePairs). A run takes one of several
 * paths. Exact integer sums of squared distances are read through a lookup table when small
 * enough. Otherwise floating-point kernels work over the table's split or wide rows. The
 * pairwise-missing measure is mixed with the exact sums for persons who answered every item. Each
 * run clears the floating-point check first; if anything was raised, RecomputeUntilFailure redoes
 * the run pair by pair up to the first failing pair.
 */
#include "calc/TEuclideanCalculator.h"

#include <cmath>
#include <utility>
#include <vector>

#include "calc/PairKernels.h"
#include "calc/PairwiseMeasures.h"
#include "calc/TFloatingPointCheck.h"
#include "calc/TSavedFloatingPointFlags.h"

namespace {

// The most sums of squares that are looked up in a table of similarities.
constexpr std::uint64_t MaxLookUp = std::uint64_t{1} << 16;

long double Similarity(long double squaredDistance)
{
    const long double d = std::sqrt(squaredDistance);
    // A squared distance of 0 gives 1, and 9 gives 1 / (3 + 1) = 0.25.
    return 1 / (d + 1);
}

}  // namespace

TEuclideanCalculator::TEuclideanCalculator(TPersonList persons, std::vector<std::int32_t> items, TSumPath path,
                                           TMissingAnswers missingAnswers, TDistanceOf distanceOf, TPairStore store)
    : TCalculator(std::move(persons), std::move(items), store),
      missing(missingAnswers),
      absolute(distanceOf == TDistanceOf::AbsoluteValues),
      table(GetPersons(), GetItems(), absolute),
      complete(CompletePersons(GetPersons(), GetItems(), missing)),
      // The exact sums bound the distances of absolute values only: the
      // loops for signed ones. With missing answers left out, they serve the
      // pairs of persons who answered every item.
      exact(path == TSumPath::Fastest && absolute && (!missing.Pairwise || !complete.empty())
                ? TExactSums(GetPersons(), GetItems(), true, missing.Pairwise)
                : TExactSums())
{
    // Each entry is worked out by the very operations a pair would use.
    const std::uint64_t sums = exact.LargestSquaredDistance() + 1;
    // A largest squared distance of 99 gives 100 entries. The table is built only when there are
    // at least 100 pairs to use it, and never with more than 65,536 entries.
    if (exact.Usable() && sums <= MaxLookUp && sums <= GetPairCount()) {
        TSavedFloatingPointFlags keepFlags;
        similarities.resize(sums);
        // Index d stands for d units of the exact sums, so a pair's integer sum reads its
        // similarity directly.
        for (std::uint64_t d = 0; d < sums; ++d)
            similarities[d] = Similarity(static_cast<long double>(d) * exact.Unit());
    }
}

long double TEuclideanCalculator::Compute(const TPerson& a, const TPerson& b)
{
    TFloatingPointCheck::Clear();
    if (missing.Pairwise) {
        // The values of the chosen items, in item order, made absolute when distances are of
        // absolute values, for the measure that leaves gaps out.
        std::vector<long double> x, y;
        for (std::int32_t k : GetItems()) {
            x.push_back(absolute ? Abs(a.Values()[k]) : a.Values()[k]);
            y.push_back(absolute ? Abs(b.Values()[k]) : b.Values()[k]);
        }
        long double result = PairwiseMeasures::Similarity(x.data(), y.data(), x.size(), missing.MinItems);
        TFloatingPointCheck::Settle(result);
        TFloatingPointCheck::ThrowIfRaised();
        return result;
    }
    long double sum = 0;
    for (std::int32_t k : GetItems()) {
        const long double x = absolute ? Abs(a.Values()[k]) : a.Values()[k];
        const long double y = absolute ? Abs(b.Values()[k]) : b.Values()[k];
        const long double t = x - y;
        // Items are summed in their listed order, one squared difference at a time.
        sum = t * t + sum;
    }
    long double result = Similarity(sum);
    // A floating-point problem raised anywhere since Clear makes this pair throw.
    TFloatingPointCheck::Settle(result);
    TFloatingPointCheck::ThrowIfRaised();
    return result;
}

template<class T>
void TEuclideanCalculator::SquaredDistances(const T* rows, std::uint32_t first, std::uint32_t second, std::size_t count,
                                            long double* out) const
{
    const std::size_t width = table.Width();
    PairKernels::ForEachPairGroup(
        GetPersons().size(), first, second, count, out,
        [rows, width](std::size_t i, std::size_t j, long double* sums, std::size_t group) {
            // A full group goes through the kernel that sums several pairs at once; a shorter
            // group is summed pair by pair.
            if (group == PairKernels::GroupSize)
                PairKernels::SquaredDistances(rows + i * width, rows + j * width, width, width, sums);
            else
                sums[0] = PairKernels::SquaredDistance(rows + i * width, rows + j * width, width);
        });
}

template<class T>
long double TEuclideanCalculator::SquaredDistance(const T* rows, std::uint32_t first, std::uint32_t second) const
{
    const std::size_t width = table.Width();
    // Rows lie one after another with width values each, so person p starts at p * width.
    return PairKernels::SquaredDistance(rows + first * width, rows + second * width, width);
}

long double TEuclideanCalculator::SquaredDistance(std::uint32_t first, std::uint32_t second) const
{
    return table.IsSplit() ? SquaredDistance(table.SplitRow(0), first, second)
                           : SquaredDistance(table.WideRow(0), first, second);
}

void TEuclideanCalculator::ExactSimilarities(std::uint32_t first, std::uint32_t second, std::size_t count,
                                             long double* out) const
{
    // The buffer is per thread because RunAll may call this from several threads at once, and it
    // is reused across calls.
    thread_local std::vector<double> sums;
    sums.resize(count);
    exact.SquaredDistances(first, second, count, sums.data());
    if (!similarities.empty()) {
        for (std::size_t k = 0; k < count; ++k)
            out[k] = similarities[static_cast<std::size_t>(sums[k])];
    } else {
        for (std::size_t k = 0; k < count; ++k)
            out[k] = Similarity(static_cast<long double>(sums[k]) * exact.Unit());
    }
}

long double TEuclideanCalculator::PairwiseSimilarity(std::uint32_t first, std::uint32_t second) const
{
    const std::size_t width = table.Width();
    if (table.IsSplit())
        return PairwiseMeasures::Similarity(table.SplitRow(first), table.SplitRow(second), width, missing.MinItems);
    return PairwiseMeasures::Similarity(table.WideRow(first), table.WideRow(second), width, missing.MinItems);
}

std::size_t TEuclideanCalculator::PairwiseSimilarities(std::uint32_t first, std::uint32_t second, std::size_t count,
                                                       long double* out)
{
    TFloatingPointCheck::Clear();
    ExactSimilarities(first, second, count, out);
    const std::uint32_t n = static_cast<std::uint32_t>(GetPersons().size());
    for (std::uint32_t i = first, j = second, k = 0; k < count; ++k) {
        // A pair without gaps has the full measure's value, its sums' value.
        if (!complete[i] || !complete[j])
            out[k] = PairwiseSimilarity(i, j);
        // Steps to the next pair in pair order: with n = 4, (0,3) is followed by (1,2).
        if (++j == n) {
            ++i;
            j = i + 1;
        }
    }
    if (!TFloatingPointCheck::Raised())
        return count;
    return RecomputeUntilFailure(first, second, count, out,
                                 [this](std::uint32_t i, std::uint32_t j, long double& value) {
                                     value = PairwiseSimilarity(i, j);
                                     return 0;
                                 });
}

std::size_t TEuclideanCalculator::ComputePairs(std::uint32_t first, std::uint32_t second, std::size_t count,
                                               long double* out)
{
    // Pairwise with exact sums mixes both; pairwise without them computes each pair alone;
    // otherwise the exact sums or the float kernels serve the whole run.
    if (missing.Pairwise && exact.Usable())
        return PairwiseSimilarities(first, second, count, out);
    if (missing.Pairwise)
        return ComputeEachPair(first, second, count, out,
                               [this](std::uint32_t a, std::uint32_t b) { return PairwiseSimilarity(a, b); });
    TFloatingPointCheck::Clear();
    if (exact.Usable()) {
        ExactSimilarities(first, second, count, out);
    } else {
        if (table.IsSplit())
            SquaredDistances(table.SplitRow(0), first, second, count, out);
        else
            SquaredDistances(table.WideRow(0), first, second, count, out);
        for (std::size_t k = 0; k < count; ++k)
            out[k] = Similarity(out[k]);
    }
    if (!TFloatingPointCheck::Raised())
        return count;

    // Some pair failed: find the first one, pair by pair.
    return RecomputeUntilFailure(first, second, count, out,
                                 [this](std::uint32_t i, std::uint32_t j, long double& value) {
                                     value = Similarity(SquaredDistance(i, j));
                                     return 0;
                                 });
}
