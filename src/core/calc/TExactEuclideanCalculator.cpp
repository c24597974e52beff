/*
 * Computes the Euclidean similarity of pairs exactly. The constructor makes narrow values absolute
 * when asked and shifts each item by its lowest present value. From the largest shifted value it
 * decides whether the sums fit 128 bits, whether the double-product kernel holds them and whether
 * a table of similarities pays. ComputePairs feeds the kernel's squared distances to that table or
 * to Value, which otherwise sums in 128 bits or falls back to BigValue; FromSum rounds a sum over
 * U^2 once.
 */
#include "calc/TExactEuclideanCalculator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "calc/ExactRounding.h"
#include "calc/OwnPair.h"
#include "calc/PairwiseMeasures.h"

namespace {

using u128 = unsigned __int128;

// The most sums looked up in a table of similarities.
constexpr std::uint64_t MaxLookUp = std::uint64_t{1} << 16;

}  // namespace

TExactEuclideanCalculator::TExactEuclideanCalculator(TPersonList persons, std::vector<std::int32_t> items,
                                                     TExactInputs exactInputs, TMissingAnswers missingAnswers,
                                                     TDistanceOf distanceOf, TPairStore store)
    : TExactCalculator(std::move(persons), std::move(items), std::move(exactInputs), missingAnswers, store),
      absolute(distanceOf == TDistanceOf::AbsoluteValues),
      denominatorSquared(inputs.DenominatorSquared()),
      denominator(inputs.Denominator())
{
    // Left 0 when U^2 exceeds 128 bits; BigValue and FromSum read 0 as a call for big integers.
    if (denominatorSquared.FitsInt128())
        denominatorSquared128 = static_cast<u128>(denominatorSquared.ToInt128());
    // Wide inputs keep no 64-bit values, so every pair goes through BigSum.
    if (inputs.IsWide())
        return;
    const std::size_t n = inputs.Persons();
    std::int64_t bound = 0;
    for (std::size_t k = 0; k < width; ++k) {
        std::int64_t lowest = std::numeric_limits<std::int64_t>::max();
        for (std::size_t p = 0; p < n; ++p) {
            if (inputs.IsMissing(p, k))
                continue;
            std::int64_t& x = values[p * width + k];
            // The absolute value is taken before the shift: item values -3, 1, 2 become 3, 1, 2,
            // then 2, 0, 1, and each difference stays as the absolute values give it.
            if (absolute)
                x = std::abs(x);
            lowest = std::min(lowest, x);
        }
        for (std::size_t p = 0; p < n; ++p) {
            if (!inputs.IsMissing(p, k)) {
                values[p * width + k] -= lowest;
                // Every shifted value is at least 0, so bound, the largest of them, bounds every
                // difference.
                bound = std::max(bound, values[p * width + k]);
            }
        }
    }
    const auto m = static_cast<long double>(width);
    // m * bound^2 below 2^125 keeps every sum of squared differences within the 128-bit loop of
    // Value.
    sums128 = Below(m, bound, 126);
    // The kernel sums every item, missing ones included, so it serves only when no pair leaves
    // items out.
    if (missing.Pairwise || !sums128)
        return;
    TakeKernel(bound);
    if (!kernel)
        return;
    const std::uint64_t possible = kernel->LargestSquaredDistance() + 1;
    // A table is built only when it has at most 65536 entries and no more entries than there are
    // pairs to read it; e.g. a largest squared distance of 80 gives 81 entries.
    if (possible <= MaxLookUp && possible <= GetPairCount()) {
        similarities.resize(possible);
        for (std::uint64_t d = 0; d < possible; ++d)
            similarities[d] = FromSum(d);
    }
}

bool TExactEuclideanCalculator::BigSum(std::uint32_t i, std::uint32_t j, TBigInt& sum) const
{
    sum = TBigInt();
    std::uint64_t count = 0;
    for (std::size_t k = 0; k < width; ++k) {
        if (missing.Pairwise && (inputs.IsMissing(i, k) || inputs.IsMissing(j, k)))
            continue;
        TBigInt t;
        if (inputs.IsWide()) {
            const TBigInt& x = inputs.Big(i, k);
            const TBigInt& y = inputs.Big(j, k);
            // Wide values were not made absolute in the constructor, so that is done here.
            t = absolute ? x.Abs() - y.Abs() : x - y;
        } else {
            t = TBigInt(values[i * width + k]) - TBigInt(values[j * width + k]);
        }
        sum += t * t;
        ++count;
    }
    return !missing.Pairwise || count >= missing.MinItems;
}

long double TExactEuclideanCalculator::BigValue(std::uint32_t i, std::uint32_t j) const
{
    TBigInt sum;
    if (!BigSum(i, j, sum))
        return PairwiseMeasures::NoValue;
    // The 128-bit rounding needs both the sum and U^2 in 128 bits.
    if (sum.FitsInt128() && denominatorSquared128 != 0)
        return FromSum(static_cast<u128>(sum.ToInt128()));
    return ExactRounding::RoundValue(sum, denominatorSquared);
}

long double TExactEuclideanCalculator::FromSum(u128 sum) const
{
    // The 128-bit rounding is used only for sums below 2^127; larger sums go to big integers.
    if (denominatorSquared128 != 0 && sum < (u128{1} << 127))
        return ExactRounding::RoundValue(sum, denominatorSquared128, denominator);
    return ExactRounding::RoundValue(TBigInt::FromUInt128(sum), denominatorSquared);
}

long double TExactEuclideanCalculator::Value(std::uint32_t i, std::uint32_t j, const double* kernelSum) const
{
    if (inputs.IsWide() || !sums128)
        return BigValue(i, j);
    if (kernelSum != nullptr) {
        // The kernel's sums are exact integers held in a double, so the cast through int64 loses
        // nothing.
        const auto sum = static_cast<std::uint64_t>(static_cast<std::int64_t>(*kernelSum));
        return sum < similarities.size() ? similarities[sum] : FromSum(sum);
    }
    const std::int64_t* x = values.data() + i * width;
    const std::int64_t* y = values.data() + j * width;
    u128 sum = 0;
    std::uint64_t count = 0;
    for (std::size_t k = 0; k < width; ++k) {
        if (missing.Pairwise && (inputs.IsMissing(i, k) || inputs.IsMissing(j, k)))
            continue;
        const __int128 t = static_cast<__int128>(x[k]) - y[k];
        sum += static_cast<u128>(t * t);
        ++count;
    }
    if (missing.Pairwise && count < missing.MinItems)
        return PairwiseMeasures::NoValue;
    return FromSum(sum);
}

std::size_t TExactEuclideanCalculator::ComputePairs(std::uint32_t first, std::uint32_t second, std::size_t count,
                                                    long double* out)
{
    // thread_local gives one buffer per thread, reused across calls and read only within this
    // call.
    thread_local std::vector<double> distances;
    if (kernel) {
        distances.resize(count);
        kernel->SquaredDistances(first, second, count, distances.data());
        // Few possible sums: each similarity looked up, no pair walked.
        if (!similarities.empty()) {
            // Copied as the bytes they are: no round trip through the
            // floating-point unit.
            for (std::size_t k = 0; k < count; ++k)
                std::memcpy(out + k, &similarities[static_cast<std::size_t>(static_cast<std::int64_t>(distances[k]))],
                            sizeof(long double));
            return count;
        }
    }
    // Without a table, each pair goes in turn through Value, with its kernel sum when there is a
    // kernel.
    ForEachPair(first, second, count, [&](std::uint32_t i, std::uint32_t j, std::size_t k) {
        out[k] = Value(i, j, kernel ? &distances[k] : nullptr);
    });
    return count;
}

long double TExactEuclideanCalculator::Compute(const TPerson& a, const TPerson& b)
{
    // A pair of this calculator's own persons is computed as a run of one pair.
    if (const auto pair = OwnPair(GetPersons(), a, b)) {
        long double value = 0;
        ComputePairs(pair->first, pair->second, 1, &value);
        return value;
    }
    // Other persons get a two-person calculator over their values as exact binary fractions. It
    // keeps the missing rule and the distance kind, and the pair is summed in big integers.
    TExactEuclideanCalculator pair(TPersonList{a, b}, GetItems(), TExactInputs::FromValues({a, b}, GetItems()), missing,
                                   absolute ? TDistanceOf::AbsoluteValues : TDistanceOf::SignedValues);
    return pair.BigValue(0, 1);
}

int TExactEuclideanCalculator::CompareAbs(std::uint32_t i, std::uint32_t j, const TBigInt& b, const TBigInt& d) const
{
    TBigInt sum;
    // The smaller index goes first; the sum is formed in big integers whatever path ComputePairs
    // took.
    BigSum(std::min(i, j), std::max(i, j), sum);
    return ExactRounding::CompareValue(sum, denominatorSquared, b, d);
}
