#pragma once
// The groups of a finished calculation's matrix, as a window computes them
// on a background thread: each call fills its own distances 1 - similarity
// (a double per pair, ClusteringMemoryBytes in all; check it against
// AvailableMemoryBytes first), reports progress and stops on request
// through `run`, and reads the calculator only.
#include <cstdint>
#include <vector>

#include "analysis/GroupMeasures.h"
#include "analysis/HierarchicalClustering.h"
#include "analysis/PersonMap.h"
#include "analysis/TAnalysisRun.h"

class TCalculator;

struct TMatrixGroups {
    TLinkage Linkage = TLinkage::Average;
    TDendrogram Dendrogram;
    // The leaves in tree order: the rows of a dendrogram drawn beside them.
    std::vector<std::int32_t> Order;
    // Mean silhouette widths of 2..10 groups, and the number with the largest.
    std::vector<TSilhouette> Silhouettes;
    std::int32_t BestGroupCount = 0;
};

// Clusters the matrix with `linkage`, then measures the silhouettes of its
// cuts: two passes over the pairs for the distances, one for the
// clustering, one for the silhouettes.
TMatrixGroups GroupMatrix(const TCalculator& calculator, TLinkage linkage, TAnalysisRun run = {});

// The profile of `groups` (from CutIntoGroups) over the calculator's
// persons and items.
TGroupProfile ProfileMatrixGroups(const TCalculator& calculator, const std::vector<std::int32_t>& groups,
                                  TAnalysisRun run = {});

// The map of the persons, on `threads` threads (0: every core).
TPersonMap MapMatrix(const TCalculator& calculator, TAnalysisRun run = {}, unsigned threads = 0);
