#pragma once
// An order of the persons that puts alike persons next to each other: the
// leaves of an average-linkage hierarchical clustering on the distances
// 1 - similarity.
//
// Deterministic: among equal distances the clusters holding the earlier
// persons merge first, and of two merged clusters the one holding the
// earlier person comes first in the order.
#include <cstdint>
#include <functional>
#include <vector>

// distance(i, j) for i < j, finite and not negative.
using TPairDistance = std::function<double(std::int32_t, std::int32_t)>;

// Told how far the ordering has come: `done` of `total` steps (a row of
// distances read, then a merge). False stops it.
using TOrderProgress = std::function<bool(std::uint64_t done, std::uint64_t total)>;

// The persons 0..n-1 in cluster order. Takes O(n^2) time and keeps the
// n(n-1)/2 distances as doubles. Empty when `progress` stopped it.
std::vector<std::int32_t> ClusterOrder(std::int32_t personCount, const TPairDistance& distance,
                                       const TOrderProgress& progress = {});
