#pragma once
// The cluster order of a finished calculation's persons: average linkage on
// the distances 1 - similarity.
#include <cstdint>
#include <vector>

#include "analysis/TAnalysisRun.h"
#include "analysis/TClusterOrder.h"
#include "analysis/TDistanceMatrix.h"

class TCalculator;

// What the ordering of `persons` persons holds while it runs: a double per pair.
std::uint64_t ClusterOrderMemoryBytes(std::uint64_t persons);

// Sets each pair of `distances` (made for the calculator's persons) to
// 1 - its similarity (DistanceOfSimilarity): NaN for a pair without a value.
void FillDistances(TDistanceMatrix& distances, const TCalculator& calculator, TAnalysisRun run = {});

// The persons in cluster order. A similarity that is not a number counts as
// the farthest there is. Empty when `progress` stopped it.
std::vector<std::int32_t> MatrixClusterOrder(const TCalculator& calculator, const TOrderProgress& progress = {});
