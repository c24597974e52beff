#include "calc/TResultMatrix.h"

#include <algorithm>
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

void TResultMatrix::GetRowValues(int row, int begin, int end, long double* out) const
{
    if (begin >= end)
        return;
    const std::uint64_t n = order.Persons();
    if (!keepsPairs || row < 0 || static_cast<std::uint64_t>(row) >= n || begin < 0 ||
        static_cast<std::uint64_t>(end) > n) {
        for (int c = begin; c < end; ++c)
            *out++ = GetValue(c, row);
        return;
    }
    const std::uint64_t done = pairsDone;
    const auto r = static_cast<std::uint64_t>(row);
    auto c = static_cast<std::uint64_t>(begin);
    const auto last = static_cast<std::uint64_t>(end);
    // Left of the diagonal, pair (c, row): the next one lies n - c - 2 further on.
    if (c < r) {
        std::uint64_t index = order.Index(c, r);
        for (const std::uint64_t stop = std::min(last, r); c < stop; index += n - c - 2, ++c)
            *out++ = index < done ? values[index] : 0;
    }
    if (c == r && c < last) {
        *out++ = 1;
        ++c;
    }
    // Right of it, pair (row, c): the pairs of the row, one after another.
    if (c < last) {
        for (std::uint64_t index = order.Index(r, c); c < last; ++index, ++c)
            *out++ = index < done ? values[index] : 0;
    }
}

void TResultMatrix::GetTile(int rowBegin, int rowEnd, int colBegin, int colEnd, long double* out,
                            std::size_t stride) const
{
    const std::uint64_t done = keepsPairs ? pairsDone : 0;
    // `length` pairs from `index` on, each `step` further in `out`.
    const auto readRun = [this, done](std::uint64_t index, std::uint64_t length, long double* cell, std::size_t step) {
        for (; length > 0 && index < done; --length, ++index, cell += step)
            values.CopyTo(index, cell);
        for (; length > 0; --length, cell += step)
            *cell = 0;
    };
    // Left of the diagonal, pair (c, r) with c < r. The runs of the columns
    // lie far apart: the one a few columns on is asked for ahead.
    constexpr int kAhead = 8;
    for (int c = colBegin; c < colEnd && c + 1 < rowEnd; ++c) {
        if (c + kAhead < colEnd && c + kAhead + 1 < rowEnd) {
            const auto ahead = static_cast<std::uint64_t>(c + kAhead);
            const std::uint64_t index = order.Index(ahead, std::max<std::uint64_t>(rowBegin, ahead + 1));
            if (index < done)
                values.Prefetch(index);
        }
        const int r = std::max(rowBegin, c + 1);
        readRun(order.Index(static_cast<std::uint64_t>(c), static_cast<std::uint64_t>(r)),
                static_cast<std::uint64_t>(rowEnd - r),
                out + static_cast<std::size_t>(r - rowBegin) * stride + static_cast<std::size_t>(c - colBegin), stride);
    }
    // Right of it, pair (r, c) with r < c.
    for (int r = rowBegin; r < rowEnd && r + 1 < colEnd; ++r) {
        const int c = std::max(colBegin, r + 1);
        readRun(order.Index(static_cast<std::uint64_t>(r), static_cast<std::uint64_t>(c)),
                static_cast<std::uint64_t>(colEnd - c),
                out + static_cast<std::size_t>(r - rowBegin) * stride + static_cast<std::size_t>(c - colBegin), 1);
    }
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
