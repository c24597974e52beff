#pragma once
// The distances between the persons, d = 1 - similarity, one double per pair
// (the upper triangle in pair order: (0,1), (0,2), ..., (1,2), ...). A pair
// without a value holds NaN here; each analysis applies the rule for it
// (ClusterDistance).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "analysis/TAnalysisRun.h"

// The distance the analyses use for a stored one: a pair without a value
// (NaN) counts as 2, the farthest two persons can be (similarities lie in
// [-1, 1]).
inline double ClusterDistance(double stored)
{
    return std::isnan(stored) ? 2.0 : stored;
}

// The stored distance of a similarity: 1 - similarity within [0, 2], NaN
// for a pair without a value.
inline double DistanceOfSimilarity(long double similarity)
{
    const double distance = 1.0 - static_cast<double>(similarity);
    return std::isnan(distance) ? distance : distance < 0.0 ? 0.0 : distance > 2.0 ? 2.0 : distance;
}

class TDistanceMatrix {
public:
    TDistanceMatrix() = default;
    // Room for the pairs of `persons` persons, all 0; throws std::bad_alloc
    // when memory is short.
    explicit TDistanceMatrix(std::int32_t persons);

    std::int32_t PersonCount() const { return count; }

    // The pair i != j, either way about.
    double& At(std::int32_t i, std::int32_t j) { return values[Index(i, j)]; }
    double At(std::int32_t i, std::int32_t j) const { return values[Index(i, j)]; }
    // The pairs (i, i+1), ..., (i, n-1), one after the other.
    double* Row(std::int32_t i) { return values.get() + Index(i, i + 1); }
    const double* Row(std::int32_t i) const { return values.get() + Index(i, i + 1); }

    // All pairs in pair order.
    double* Data() { return values.get(); }
    const double* Data() const { return values.get(); }

    // Sets every pair to distance(i, j), i < j, row by row.
    void Fill(const std::function<double(std::int32_t, std::int32_t)>& distance, TAnalysisRun run = {});

    // Bytes the matrix of `persons` persons takes (saturates).
    static std::uint64_t MemoryBytes(std::uint64_t persons);

private:
    std::size_t Index(std::int32_t i, std::int32_t j) const
    {
        if (i > j)
            std::swap(i, j);
        const std::size_t a = static_cast<std::size_t>(i);
        return a * (2 * static_cast<std::size_t>(count) - a - 1) / 2 + static_cast<std::size_t>(j - i - 1);
    }

    struct TFree {
        void operator()(double* p) const;
    };
    std::int32_t count = 0;
    std::size_t size = 0;
    // In huge pages where it is large: the column walks of the clustering
    // touch a new small page at every step.
    std::unique_ptr<double[], TFree> values;
};
