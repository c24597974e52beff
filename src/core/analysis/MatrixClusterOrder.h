#pragma once
// The cluster order of a finished calculation's persons: average linkage on
// the distances 1 - similarity.
#include <cstdint>
#include <vector>

#include "analysis/TClusterOrder.h"

class TCalculator;

// What the ordering of `persons` persons holds while it runs: a double per pair.
std::uint64_t ClusterOrderMemoryBytes(std::uint64_t persons);

// The persons in cluster order. A similarity that is not a number counts as
// the farthest there is. Empty when `progress` stopped it.
std::vector<std::int32_t> MatrixClusterOrder(const TCalculator& calculator, const TOrderProgress& progress = {});
