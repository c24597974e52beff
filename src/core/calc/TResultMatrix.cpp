#include "calc/TResultMatrix.h"

#include <cmath>
#include <stdexcept>
#include <utility>

TResultMatrix::TResultMatrix(std::uint32_t persons, TPairStore store)
    : order(persons), keepsPairs(store == TPairStore::Matrix), values(keepsPairs ? order.PairCount() : 0)
{
}

void TResultMatrix::RequirePairs() const
{
    if (!keepsPairs)
        throw std::logic_error("this calculator keeps no pairs");
}

long double TResultMatrix::GetValue(int i, int j) const
{
    if (i == j)
        return 1;
    if (i > j)
        std::swap(i, j);
    if (!keepsPairs || i < 0 || static_cast<std::uint32_t>(j) >= order.Persons())
        return 0;
    // Pairs after the cursor may be in the hands of worker threads.
    const std::uint64_t index = order.Index(static_cast<std::uint64_t>(i), static_cast<std::uint64_t>(j));
    return index < pairsDone ? values[index] : 0;
}

std::uint64_t TResultMatrix::GetPairsWithoutValue() const
{
    std::uint64_t count = 0;
    for (std::uint64_t p = 0; p < pairsDone; ++p)
        count += std::isnan(values[p]) ? 1 : 0;
    return count;
}

void TResultMatrix::Store(std::uint64_t first, const long double* newValues, std::uint64_t count)
{
    values.Store(first, newValues, count);
}

void TResultMatrix::Clear(std::uint64_t first, std::uint64_t last)
{
    values.Clear(first, last);
}
