#include "calc/TEuclideanCalculator.h"

#include <cmath>
#include <utility>

#include "calc/PairKernels.h"
#include "calc/TFloatingPointCheck.h"

namespace {

long double Similarity(long double squaredDistance)
{
    const long double d = std::sqrt(squaredDistance);
    return 1 / (d + 1);
}

}  // namespace

TEuclideanCalculator::TEuclideanCalculator(TPersonList persons, std::vector<std::int32_t> items)
    : TCalculator(std::move(persons), std::move(items)), table(GetPersons(), GetItems(), true)
{
}

long double TEuclideanCalculator::Compute(const TPerson& a, const TPerson& b)
{
    TFloatingPointCheck::Clear();
    long double sum = 0;
    for (std::int32_t k : GetItems()) {
        const long double x = Abs(a.Values()[k]);
        const long double y = Abs(b.Values()[k]);
        const long double t = x - y;
        sum = t * t + sum;
    }
    long double result = Similarity(sum);
    TFloatingPointCheck::Settle(result);
    TFloatingPointCheck::ThrowIfRaised();
    return result;
}

template <class T>
void TEuclideanCalculator::SquaredDistances(const T* rows, std::uint32_t first, std::uint32_t second,
                                            std::size_t count, long double* out) const
{
    const std::size_t width = table.Width();
    PairKernels::ForEachPairGroup(
        GetPersons().size(), first, second, count, out,
        [rows, width](std::size_t i, std::size_t j, long double* sums, std::size_t group) {
            if (group == PairKernels::GroupSize)
                PairKernels::SquaredDistances(rows + i * width, rows + j * width, width, width, sums);
            else
                sums[0] = PairKernels::SquaredDistance(rows + i * width, rows + j * width, width);
        });
}

template <class T>
long double TEuclideanCalculator::SquaredDistance(const T* rows, std::uint32_t first, std::uint32_t second) const
{
    const std::size_t width = table.Width();
    return PairKernels::SquaredDistance(rows + first * width, rows + second * width, width);
}

long double TEuclideanCalculator::SquaredDistance(std::uint32_t first, std::uint32_t second) const
{
    return table.IsSplit() ? SquaredDistance(table.SplitRow(0), first, second)
                           : SquaredDistance(table.WideRow(0), first, second);
}

std::size_t TEuclideanCalculator::ComputePairs(std::uint32_t first, std::uint32_t second, std::size_t count,
                                               long double* out)
{
    TFloatingPointCheck::Clear();
    if (table.IsSplit())
        SquaredDistances(table.SplitRow(0), first, second, count, out);
    else
        SquaredDistances(table.WideRow(0), first, second, count, out);
    for (std::size_t k = 0; k < count; ++k)
        out[k] = Similarity(out[k]);
    if (!TFloatingPointCheck::Raised())
        return count;

    // Some pair failed: find the first one, pair by pair.
    return RecomputeUntilFailure(first, second, count, out,
                                 [this](std::uint32_t i, std::uint32_t j, long double& value) {
                                     value = Similarity(SquaredDistance(i, j));
                                     return 0;
                                 });
}
