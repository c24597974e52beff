/*
 * Computes Pearson's r for pairs of persons in one of two ways. The first uses moments worked out
 * once per person in the constructor (sum, sum of squares, spread, constancy, flags raised) plus a
 * sum of products per pair. The second, with missing answers left out pairwise, measures each pair
 * over its shared items. ComputePairs picks the path: exact sums from TExactSums, or product sums
 * over TItemTable rows in groups through PairKernels. Floating-point flags are cleared first, and
 * when any pair or person raised one, the range is redone pair by pair. Compute is the one-pair
 * path, working from TPerson values directly.
 */
#include "calc/TPearsonCalculator.h"

#include <cmath>
#include <utility>
#include <vector>

#include "calc/PairKernels.h"
#include "calc/PairwiseMeasures.h"
#include "calc/TFloatingPointCheck.h"
#include "calc/TSavedFloatingPointFlags.h"

namespace {

// Sum of squared deviations by the one-pass formula: for values 1, 2, 3 with m = 3, 14 - 36 / 3 =
// 2. Cancellation can leave it slightly below 0 for persons that are nearly constant.
long double Spread(long double sumOfSquares, long double sum, long double m)
{
    return sumOfSquares - (sum * sum) / m;
}

// r by the one-pass formula. A person without spread (`constantX`,
// `constantY`) gives 0, and so does a negative product of the spreads,
// which rounding alone makes. Rounding can also put r a few units of the
// last place beyond +-1; it is kept within.
long double Correlation(long double sxy, long double sx, long double sy, long double vx, long double vy, bool constantX,
                        bool constantY, long double m)
{
    long double num = sxy - (sx * sy) / m;
    // Worked out on every path, so that its errors count as the formula's.
    TFloatingPointCheck::Settle(num);
    if (constantX || constantY)
        return 0;
    const long double radicand = vx * vy;
    // std::isless raises nothing on NaN, so a NaN radicand falls through sqrt and the division and
    // comes out as a NaN r.
    if (std::isless(radicand, 0.0L))
        return 0;
    const long double den = std::sqrt(radicand);
    if (den == 0)
        return 0;
    // For x = 1, 2, 3 and y = 2, 4, 6: sxy = 28, num = 28 - 6 * 12 / 3 = 4, vx = 2, vy = 8, den =
    // 4, r = 1.
    const long double r = num / den;
    // These quiet comparisons let a NaN r through unchanged.
    if (std::isgreater(r, 1.0L))
        return 1;
    if (std::isless(r, -1.0L))
        return -1;
    return r;
}

}  // namespace

TPearsonCalculator::TPearsonCalculator(TPersonList persons, std::vector<std::int32_t> items, TSumPath path,
                                       TMissingAnswers missingAnswers, TPairStore store)
    : TCalculator(std::move(persons), std::move(items), store),
      missing(missingAnswers),
      table(GetPersons(), GetItems(), false),
      complete(CompletePersons(GetPersons(), GetItems(), missing)),
      // With missing answers left out, the exact sums serve the pairs of
      // persons who answered every item.
      exact(path == TSumPath::Fastest && (!missing.Pairwise || !complete.empty())
                ? TExactSums(GetPersons(), GetItems(), false, missing.Pairwise)
                : TExactSums())
{
    // This path reads no moments, since each pair goes through PairwiseCorrelation; none are
    // built.
    if (missing.Pairwise && !exact.Usable())
        return;
    // Each person's flags are cleared below and kept in Errors, so the caller's flags are put back
    // on exit.
    TSavedFloatingPointFlags keepFlags;
    const long double m = static_cast<long double>(GetItems().size());
    moments.reserve(GetPersons().size());
    for (const TPerson& p : GetPersons()) {
        TFloatingPointCheck::Clear();
        TMoments mo{};
        mo.Sum = Sum(p);
        mo.SumOfSquares = SumOfSquares(p);
        mo.Spread = Spread(mo.SumOfSquares, mo.Sum, m);
        mo.Constant = IsConstant(p);
        TFloatingPointCheck::Settle(mo);
        mo.Errors = TFloatingPointCheck::Raised();
        moments.push_back(mo);
    }
}

long double TPearsonCalculator::Sum(const TPerson& p) const
{
    long double s = 0;
    // Each item is an index into Values; nothing here checks its range.
    for (std::int32_t k : GetItems())
        s = s + p.Values()[k];
    return s;
}

long double TPearsonCalculator::SumOfSquares(const TPerson& p) const
{
    long double s = 0;
    for (std::int32_t k : GetItems()) {
        const long double x = p.Values()[k];
        s = s + x * x;
    }
    return s;
}

bool TPearsonCalculator::IsConstant(const TPerson& p) const
{
    const std::vector<std::int32_t>& items = GetItems();
    for (std::int32_t k : items) {
        // Written as !(==) so that a NaN value makes the person non-constant. With no items the
        // loop never reads front() and the result is true.
        if (!(p.Values()[k] == p.Values()[items.front()]))
            return false;
    }
    return true;
}

long double TPearsonCalculator::SumOfProducts(const TPerson& a, const TPerson& b) const
{
    long double s = 0;
    for (std::int32_t k : GetItems())
        s = s + a.Values()[k] * b.Values()[k];
    return s;
}

long double TPearsonCalculator::Compute(const TPerson& a, const TPerson& b)
{
    TFloatingPointCheck::Clear();
    if (missing.Pairwise) {
        // The item values are copied into contiguous arrays, since PairwiseMeasures takes pointers
        // and a length.
        std::vector<long double> x, y;
        for (std::int32_t k : GetItems()) {
            x.push_back(a.Values()[k]);
            y.push_back(b.Values()[k]);
        }
        long double result = PairwiseMeasures::Correlation(x.data(), y.data(), x.size(), missing.MinItems);
        TFloatingPointCheck::Settle(result);
        TFloatingPointCheck::ThrowIfRaised();
        return result;
    }
    // The sums come from the persons' own values, not from the stored moments.
    const long double sx = Sum(a);
    const long double sy = Sum(b);
    const long double sxx = SumOfSquares(a);
    const long double syy = SumOfSquares(b);
    const long double sxy = SumOfProducts(a, b);
    const long double m = static_cast<long double>(GetItems().size());
    long double vx = Spread(sxx, sx, m);
    long double vy = Spread(syy, sy, m);
    TFloatingPointCheck::Settle(vx);
    TFloatingPointCheck::Settle(vy);
    long double result = ::Correlation(sxy, sx, sy, vx, vy, IsConstant(a), IsConstant(b), m);
    TFloatingPointCheck::Settle(result);
    TFloatingPointCheck::ThrowIfRaised();
    return result;
}

// Indexes the moments by the persons' places in the list, so it needs the moments to have been
// built.
long double TPearsonCalculator::Correlation(long double sumOfProducts, std::uint32_t first, std::uint32_t second) const
{
    const TMoments& x = moments[first];
    const TMoments& y = moments[second];
    return ::Correlation(sumOfProducts, x.Sum, y.Sum, x.Spread, y.Spread, x.Constant, y.Constant,
                         static_cast<long double>(GetItems().size()));
}

// rows points at row 0 of the table, and row i starts i * width further on. ForEachPairGroup hands
// over pair (i, j) and the group that follows it in the same row, with r at their place in out. A
// full group goes through the multi-pair kernel; any other group holds one pair. Each product sum
// is turned into r in place, and the persons' Errors are ORed into the result.
template<class T>
int TPearsonCalculator::Correlations(const T* rows, std::uint32_t first, std::uint32_t second, std::size_t count,
                                     long double* out) const
{
    const std::size_t width = table.Width();
    int errors = 0;
    PairKernels::ForEachPairGroup(GetPersons().size(), first, second, count, out,
                                  [&](std::size_t i, std::size_t j, long double* r, std::size_t group) {
                                      if (group == PairKernels::GroupSize)
                                          PairKernels::ProductSums(rows + i * width, rows + j * width, width, width, r);
                                      else
                                          r[0] = PairKernels::ProductSum(rows + i * width, rows + j * width, width);
                                      for (std::size_t g = 0; g < group; ++g) {
                                          errors |= moments[i].Errors | moments[j + g].Errors;
                                          r[g] = Correlation(r[g], static_cast<std::uint32_t>(i),
                                                             static_cast<std::uint32_t>(j + g));
                                      }
                                  });
    return errors;
}

int TPearsonCalculator::ExactCorrelations(std::uint32_t first, std::uint32_t second, std::size_t count,
                                          long double* out) const
{
    // Kept per thread, so concurrent workers each reuse their own buffer across calls.
    thread_local std::vector<double> sums;
    sums.resize(count);
    exact.ProductSums(first, second, count, sums.data());
    int errors = 0;
    PairKernels::ForEachPairGroup(GetPersons().size(), first, second, count, out,
                                  [&](std::size_t i, std::size_t j, long double* r, std::size_t group) {
                                      // r - out is the group's offset in the range, so s lines up
                                      // with r.
                                      const double* s = sums.data() + (r - out);
                                      for (std::size_t g = 0; g < group; ++g) {
                                          errors |= moments[i].Errors | moments[j + g].Errors;
                                          r[g] = Correlation(static_cast<long double>(s[g]) * exact.Unit(),
                                                             static_cast<std::uint32_t>(i),
                                                             static_cast<std::uint32_t>(j + g));
                                      }
                                  });
    return errors;
}

// Reads the rows in whichever layout the table holds.
long double TPearsonCalculator::ProductSum(std::uint32_t first, std::uint32_t second) const
{
    const std::size_t width = table.Width();
    if (table.IsSplit())
        return PairKernels::ProductSum(table.SplitRow(first), table.SplitRow(second), width);
    return PairKernels::ProductSum(table.WideRow(first), table.WideRow(second), width);
}

long double TPearsonCalculator::PairwiseCorrelation(std::uint32_t first, std::uint32_t second) const
{
    const std::size_t width = table.Width();
    if (table.IsSplit())
        return PairwiseMeasures::Correlation(table.SplitRow(first), table.SplitRow(second), width, missing.MinItems);
    return PairwiseMeasures::Correlation(table.WideRow(first), table.WideRow(second), width, missing.MinItems);
}

// Every pair is first filled from the exact sums as though both persons were complete. Pairs with
// an incomplete person are then overwritten by the shared-items r, and complete pairs with a
// constant person by NoValue.
std::size_t TPearsonCalculator::PairwiseCorrelations(std::uint32_t first, std::uint32_t second, std::size_t count,
                                                     long double* out)
{
    TFloatingPointCheck::Clear();
    const int personErrors = ExactCorrelations(first, second, count, out);
    const std::uint32_t n = static_cast<std::uint32_t>(GetPersons().size());
    // i and j follow pair order: after (i, n - 1) comes (i + 1, i + 2). For n = 4, (0, 3) is
    // followed by (1, 2).
    for (std::uint32_t i = first, j = second, k = 0; k < count; ++k) {
        // A pair without gaps has the full measure's value, except that a
        // person without spread leaves it without one.
        if (!complete[i] || !complete[j])
            out[k] = PairwiseCorrelation(i, j);
        else if (moments[i].Constant || moments[j].Constant)
            out[k] = PairwiseMeasures::NoValue;
        if (++j == n) {
            ++i;
            j = i + 1;
        }
    }
    // When something was raised, the pair-by-pair pass uses PairwiseCorrelation for every pair,
    // complete ones included, and reports no person errors.
    if (!personErrors && !TFloatingPointCheck::Raised())
        return count;
    return RecomputeUntilFailure(first, second, count, out,
                                 [this](std::uint32_t i, std::uint32_t j, long double& value) {
                                     value = PairwiseCorrelation(i, j);
                                     return 0;
                                 });
}

// Three paths: pairwise with exact sums, pairwise pair by pair, or full measure from moments.
std::size_t TPearsonCalculator::ComputePairs(std::uint32_t first, std::uint32_t second, std::size_t count,
                                             long double* out)
{
    if (missing.Pairwise && exact.Usable())
        return PairwiseCorrelations(first, second, count, out);
    if (missing.Pairwise)
        return ComputeEachPair(first, second, count, out,
                               [this](std::uint32_t a, std::uint32_t b) { return PairwiseCorrelation(a, b); });
    TFloatingPointCheck::Clear();
    // Correlations is given row 0 of the layout the table holds.
    const int personErrors = exact.Usable() ? ExactCorrelations(first, second, count, out)
        : table.IsSplit()                   ? Correlations(table.SplitRow(0), first, second, count, out)
                                            : Correlations(table.WideRow(0), first, second, count, out);
    if (!personErrors && !TFloatingPointCheck::Raised())
        return count;

    // Some pair failed: find the first one, pair by pair.
    return RecomputeUntilFailure(first, second, count, out,
                                 [this](std::uint32_t i, std::uint32_t j, long double& value) {
                                     // A person's recorded Errors mark the pair as failing even
                                     // when this pair's own arithmetic raised nothing.
                                     value = Correlation(ProductSum(i, j), i, j);
                                     return moments[i].Errors | moments[j].Errors;
                                 });
}
