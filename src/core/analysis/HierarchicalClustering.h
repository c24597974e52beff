#pragma once
// Agglomerative clustering of the persons on the distances d = 1 - similarity
// (a pair without a value counts as d = 2, see ClusterDistance), and what is
// read off its tree: the leaf order and groups.
//
// Each step merges the two closest clusters. Of equal distances the clusters
// whose first persons (in file order) come earlier merge first: the pair
// whose earlier first person is earliest, then the one whose other first
// person is. The cluster distances follow the Lance-Williams updates of the
// linkage on d, in the forms SciPy's `linkage` uses on a condensed distance
// matrix (so Ward's heights are SciPy's, not a sum of squares).
#include <cstdint>
#include <vector>

#include "analysis/TAnalysisRun.h"
#include "analysis/TDistanceMatrix.h"

enum class TLinkage {
    Average,  // mean distance over the pairs across the clusters
    Complete,  // largest distance across
    Single,  // smallest distance across
    Ward,  // Ward's minimum variance on d
};

struct TMerge {
    // The two clusters joined: 0..n-1 a person, n + m the cluster that merge
    // m made. First holds the earlier first person.
    std::int32_t First = 0;
    std::int32_t Second = 0;
    // Their linkage distance when they merged.
    double Height = 0;
    // Persons in the new cluster.
    std::int32_t Size = 0;
};

// The n - 1 merges in the order the steps above take them: heights never
// fall (but where rounding put a merge a last bit below one of its parts),
// and a merge comes after the merges that made its two clusters.
struct TDendrogram {
    std::int32_t PersonCount = 0;
    std::vector<TMerge> Merges;
};

// Bytes ClusterPersons needs for `persons` persons, the distance matrix
// included (saturates).
std::uint64_t ClusteringMemoryBytes(std::uint64_t persons);

// Clusters the persons of `distances`, which it overwrites (fill it again
// for further use). O(n^2) time through nearest-neighbour chains; memory
// beyond the matrix grows with n. Throws EAnalysisStopped when `run` is
// stopped.
TDendrogram ClusterPersons(TDistanceMatrix& distances, TLinkage linkage, TAnalysisRun run = {});

// The persons in the order of the tree's leaves: of the two clusters of a
// merge, First before Second. With average linkage this is the cluster
// order of the results window.
std::vector<std::int32_t> LeafOrder(const TDendrogram& dendrogram);

// Each person's group, 1..groups, undoing the last groups - 1 merges;
// groups are numbered in the order of their first person. `groups` is
// clamped to 1..n.
std::vector<std::int32_t> CutIntoGroups(const TDendrogram& dendrogram, std::int32_t groups);

// Each person's group when only the merges at `height` or below are kept,
// numbered as above.
std::vector<std::int32_t> CutAtHeight(const TDendrogram& dendrogram, double height);
