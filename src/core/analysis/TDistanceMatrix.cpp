/*
 * Allocates the packed upper triangle of pair distances, fills it row by row, and sizes it for any
 * person count without overflow.
 */
#include "analysis/TDistanceMatrix.h"

#include "sys/HugePages.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

void TDistanceMatrix::TFree::operator()(double* p) const
{
    std::free(p);
}

TDistanceMatrix::TDistanceMatrix(std::int32_t persons) : count(std::max(persons, 0))
{
    const std::size_t n = static_cast<std::size_t>(count);
    // Fewer than two persons leave no pairs; for example, 4 persons give 6 pairs.
    size = n < 2 ? 0 : n * (n - 1) / 2;
    values.reset(static_cast<double*>(AllocateHugePageBacked(size * sizeof(double))));
    std::fill_n(values.get(), size, 0.0);
}

void TDistanceMatrix::Fill(const std::function<double(std::int32_t, std::int32_t)>& distance, TAnalysisRun run)
{
    const std::uint64_t total = size;
    std::uint64_t done = 0;
    for (std::int32_t i = 0; i + 1 < count; ++i) {
        double* row = Row(i);
        for (std::int32_t j = i + 1; j < count; ++j)
            *row++ = distance(i, j);
        // Row i holds count - i - 1 pairs, so done reaches size after the last row. Step may throw
        // EAnalysisStopped, which leaves the later rows unfilled.
        done += static_cast<std::uint64_t>(count - i - 1);
        run.Step(done, total);
    }
}

std::uint64_t TDistanceMatrix::MemoryBytes(std::uint64_t persons)
{
    // 128-bit arithmetic keeps persons * (persons - 1) from overflowing, and the byte count is
    // clamped to the uint64 maximum.
    const unsigned __int128 pairs = persons < 2 ? 0 : static_cast<unsigned __int128>(persons) * (persons - 1) / 2;
    const unsigned __int128 bytes = pairs * sizeof(double);
    return bytes > std::numeric_limits<std::uint64_t>::max() ? std::numeric_limits<std::uint64_t>::max()
                                                             : static_cast<std::uint64_t>(bytes);
}
