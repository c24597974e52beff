/*
 * Computes Pearson's r exactly. The constructor shifts each person's values by that person's
 * lowest value, which changes neither m Sxy - Sx Sy nor any spread, then uses the largest shifted
 * value to decide which sums fit 128 bits. Unless items are left out pair by pair, it keeps each
 * person's sum and spread m Sxx - Sx^2. It then chooses between rounding whole rows in doubles and
 * rounding pair by pair with 1/sqrt of each spread. ComputePairs feeds the kernel's product sums
 * into either path; Value falls back to PairwiseValue or BigValue, and Compute and CompareAbs use
 * the big-integer parts.
 */
#include "calc/TExactPearsonCalculator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <utility>

#include "calc/ExactRounding.h"
#include "calc/OwnPair.h"
#include "calc/PairwiseMeasures.h"

namespace {

using u128 = unsigned __int128;

}  // namespace

TExactPearsonCalculator::TExactPearsonCalculator(TPersonList persons, std::vector<std::int32_t> items,
                                                 TExactInputs exactInputs, TMissingAnswers missingAnswers,
                                                 TPairStore store)
    : TExactCalculator(std::move(persons), std::move(items), std::move(exactInputs), missingAnswers, store)
{
    if (inputs.IsWide())
        return;
    const std::size_t n = inputs.Persons();
    std::int64_t bound = 0;
    // Values are shifted per person, not per item as for distances: r is unchanged when all of one
    // person's values move by the same amount.
    for (std::size_t p = 0; p < n; ++p) {
        std::int64_t lowest = std::numeric_limits<std::int64_t>::max();
        for (std::size_t k = 0; k < width; ++k) {
            if (!inputs.IsMissing(p, k))
                lowest = std::min(lowest, values[p * width + k]);
        }
        for (std::size_t k = 0; k < width; ++k) {
            if (!inputs.IsMissing(p, k)) {
                values[p * width + k] -= lowest;
                bound = std::max(bound, values[p * width + k]);
            }
        }
    }
    const auto m = static_cast<long double>(width);
    // sums128 needs m bound^2 below 2^125; parts128 needs m^2 bound^2 below 2^125, which covers m
    // Sxx and Sx^2 of any person or pair.
    sums128 = Below(m, bound, 126);
    parts128 = Below(m * m, bound, 126);
    // (m^2 bound^2)^2 < 2^126
    rad128 = Below(m * m, bound, 63);
    // Each pair then forms its own sums in Value, so no per-person parts are kept.
    if (missing.Pairwise || !sums128)
        return;

    // What r needs of each person alone.
    sums.assign(n, 0);
    spreads.assign(n, 0);
    if (!parts128)
        return;
    __int128 largestSquares = 0, largestSpread = 0;
    for (std::size_t p = 0; p < n; ++p) {
        __int128 sum = 0, squares = 0;
        for (std::size_t k = 0; k < width; ++k) {
            const __int128 x = values[p * width + k];
            sum += x;
            squares += x * x;
        }
        sums[p] = sum;
        // E.g. shifted values 0, 1, 2 (m = 3) give Sxx = 5, Sx = 3 and spread 3 * 5 - 9 = 6; equal
        // values give 0.
        spreads[p] = static_cast<__int128>(width) * squares - sum * sum;
        largestSquares = std::max(largestSquares, squares);
        largestSpread = std::max(largestSpread, spreads[p]);
    }
    TakeKernel(bound);
    // Survey answers and the like: m Sxy and Sx Sy below 2^53, spreads
    // below 2^26, so that the numerator, the product of the spreads and
    // the numerator's square are exact doubles.
    if (kernel && static_cast<__int128>(width) * largestSquares < (__int128{1} << 53) &&
        largestSpread < (__int128{1} << 26)) {
        // Whole rows are rounded in vectors only when the kernel is not the generic one and
        // ExactRounding reports that its vector path runs.
        rowVectors = std::string_view(kernel->KernelName()) != "generic" && ExactRounding::TendencyVectorsRun();
        // Four extra zero entries, as for products, so a row may read past its last person.
        rowSums.assign(n + 4, 0);
        rowSpreads.assign(n + 4, 0);
        rowRoots.assign(n + 4, 0);
        for (std::size_t p = 0; p < n; ++p) {
            rowSums[p] = static_cast<double>(sums[p]);
            rowSpreads[p] = static_cast<double>(spreads[p]);
            // A zero spread keeps a root of 0.
            rowRoots[p] = spreads[p] == 0 ? 0 : 1 / std::sqrt(rowSpreads[p]);
        }
    } else if (rad128) {
        roots.assign(n, 0);
        for (std::size_t p = 0; p < n; ++p) {
            if (spreads[p] != 0) {
                const auto spread = static_cast<u128>(spreads[p]);
                // The spread goes to long double through its two 64-bit halves, the high half
                // times 2^64.
                roots[p] = 1 /
                    std::sqrt(static_cast<long double>(static_cast<std::uint64_t>(spread >> 64)) * 0x1p64L +
                              static_cast<long double>(static_cast<std::uint64_t>(spread)));
            }
        }
    }
}

TExactPearsonCalculator::TParts TExactPearsonCalculator::BigParts(std::uint32_t i, std::uint32_t j) const
{
    TParts parts;
    TBigInt sx, sy, sxx, syy, sxy;
    std::int64_t count = 0;
    for (std::size_t k = 0; k < width; ++k) {
        if (missing.Pairwise && (inputs.IsMissing(i, k) || inputs.IsMissing(j, k)))
            continue;
        const TBigInt x = inputs.IsWide() ? inputs.Big(i, k) : TBigInt(values[i * width + k]);
        const TBigInt y = inputs.IsWide() ? inputs.Big(j, k) : TBigInt(values[j * width + k]);
        sx += x;
        sy += y;
        sxx += x * x;
        syy += y * y;
        sxy += x * y;
        ++count;
    }
    // With too few shared items, HasValue stays false.
    if (missing.Pairwise && (count == 0 || static_cast<std::uint64_t>(count) < missing.MinItems))
        return parts;
    const TBigInt c(count);
    const TBigInt vx = c * sxx - sx * sx;
    const TBigInt vy = c * syy - sy * sy;
    // With no spread, r counts as 0 when all items take part (Rad left zero), and as no value when
    // items are left out pair by pair.
    if (vx.IsZero() || vy.IsZero()) {
        parts.HasValue = !missing.Pairwise;
        return parts;
    }
    parts.HasValue = true;
    parts.Num = c * sxy - sx * sy;
    parts.Rad = vx * vy;
    return parts;
}

long double TExactPearsonCalculator::BigValue(std::uint32_t i, std::uint32_t j) const
{
    const TParts parts = BigParts(i, j);
    if (!parts.HasValue)
        return PairwiseMeasures::NoValue;
    // A zero Rad comes only from a pair with no spread where all items take part.
    if (parts.Rad.IsZero())
        return 0;
    return ExactRounding::RoundTendency(parts.Num, parts.Rad);
}

long double TExactPearsonCalculator::FromProductSum(std::uint32_t i, std::uint32_t j, __int128 products) const
{
    // As in BigParts, a person with no spread gives r = 0.
    if (spreads[i] == 0 || spreads[j] == 0)
        return 0;
    // num = m Sxy - Sx Sy, from the pair's product sum and the kept per-person sums.
    const __int128 num = static_cast<__int128>(width) * products - sums[i] * sums[j];
    if (rad128) {
        const u128 rad = static_cast<u128>(spreads[i]) * static_cast<u128>(spreads[j]);
        // With roots, the product roots[i] * roots[j] goes to RoundTendency along with num and
        // rad.
        return roots.empty() ? ExactRounding::RoundTendency(num, rad)
                             : ExactRounding::RoundTendency(num, rad, roots[i] * roots[j]);
    }
    return ExactRounding::RoundTendency(TBigInt::FromInt128(num),
                                        TBigInt::FromInt128(spreads[i]) * TBigInt::FromInt128(spreads[j]));
}

long double TExactPearsonCalculator::PairwiseValue(std::uint32_t i, std::uint32_t j) const
{
    __int128 sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    std::int64_t count = 0;
    const std::int64_t* x = values.data() + i * width;
    const std::int64_t* y = values.data() + j * width;
    for (std::size_t k = 0; k < width; ++k) {
        // Reached only with missing.Pairwise: items that either person left out are skipped.
        if (inputs.IsMissing(i, k) || inputs.IsMissing(j, k))
            continue;
        sx += x[k];
        sy += y[k];
        sxx += static_cast<__int128>(x[k]) * x[k];
        syy += static_cast<__int128>(y[k]) * y[k];
        sxy += static_cast<__int128>(x[k]) * y[k];
        ++count;
    }
    if (count == 0 || static_cast<std::uint64_t>(count) < missing.MinItems)
        return PairwiseMeasures::NoValue;
    const __int128 vx = count * sxx - sx * sx;
    const __int128 vy = count * syy - sy * sy;
    // As in BigParts with items left out, a pair without spread over its shared items has no
    // value.
    if (vx == 0 || vy == 0)
        return PairwiseMeasures::NoValue;
    const __int128 num = count * sxy - sx * sy;
    if (rad128)
        return ExactRounding::RoundTendency(num, static_cast<u128>(vx) * static_cast<u128>(vy));
    return ExactRounding::RoundTendency(TBigInt::FromInt128(num), TBigInt::FromInt128(vx) * TBigInt::FromInt128(vy));
}

long double TExactPearsonCalculator::Value(std::uint32_t i, std::uint32_t j, const double* kernelSum) const
{
    // Wide inputs, or sums beyond 128 bits, go to big integers.
    if (inputs.IsWide() || !sums128 || !parts128)
        return BigValue(i, j);
    if (missing.Pairwise)
        return PairwiseValue(i, j);
    if (kernelSum != nullptr)
        return FromProductSum(i, j, static_cast<std::int64_t>(*kernelSum));  // below 2^53
    __int128 products = 0;
    const std::int64_t* x = values.data() + i * width;
    const std::int64_t* y = values.data() + j * width;
    for (std::size_t k = 0; k < width; ++k)
        products += static_cast<__int128>(x[k]) * y[k];
    return FromProductSum(i, j, products);
}

std::size_t TExactPearsonCalculator::ComputePairs(std::uint32_t first, std::uint32_t second, std::size_t count,
                                                  long double* out)
{
    thread_local std::vector<double> products;
    if (kernel) {
        // Room for the rows' reading past the last pair.
        products.resize(count + 4);
        kernel->ProductSums(first, second, count, products.data());
    }
    // rowSums are set only with a kernel, so products is filled here.
    if (!rowSums.empty()) {
        const auto n = static_cast<std::uint32_t>(GetPersonCount());
        const auto m = static_cast<double>(width);
        // Row by row: row i runs from j to the last person, then the next row starts at (i + 1, i
        // + 2). E.g. n = 4, (0, 2), count 4 gives (0, 2), (0, 3), then (1, 2), (1, 3).
        for (std::size_t done = 0, i = first, j = second; done < count; ++i, j = i + 1) {
            const std::size_t size = std::min<std::size_t>(count - done, n - j);
            ExactRounding::RoundTendencyRow(m, rowSums[i], rowSpreads[i], rowRoots[i], products.data() + done,
                                            rowSums.data() + j, rowSpreads.data() + j, rowRoots.data() + j, size,
                                            out + done, rowVectors);
            done += size;
        }
        return count;
    }
    ForEachPair(first, second, count, [&](std::uint32_t i, std::uint32_t j, std::size_t k) {
        out[k] = Value(i, j, kernel ? &products[k] : nullptr);
    });
    return count;
}

long double TExactPearsonCalculator::Compute(const TPerson& a, const TPerson& b)
{
    // A pair of this calculator's own persons is computed as a run of one pair.
    if (const auto pair = OwnPair(GetPersons(), a, b)) {
        long double value = 0;
        ComputePairs(pair->first, pair->second, 1, &value);
        return value;
    }
    // Persons from elsewhere: their values as the binary fractions they are.
    TExactPearsonCalculator pair(TPersonList{a, b}, GetItems(), TExactInputs::FromValues({a, b}, GetItems()), missing);
    // BigValue computes the pair in big integers, whatever the new calculator's inputs would
    // allow.
    return pair.BigValue(0, 1);
}

int TExactPearsonCalculator::CompareAbs(std::uint32_t i, std::uint32_t j, const TBigInt& b, const TBigInt& d) const
{
    const TParts parts = BigParts(std::min(i, j), std::max(i, j));
    // A pair with zero Rad, whether it has no spread or no value, gives 0 against a zero b and -1
    // against any other.
    if (parts.Rad.IsZero())
        return b.IsZero() ? 0 : -1;
    return ExactRounding::CompareTendency(parts.Num, parts.Rad, b, d);
}
