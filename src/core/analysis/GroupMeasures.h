#pragma once
// What the groups of a clustering look like: how well the persons sit in
// their groups for each number of groups (silhouettes), and each group's
// size, items and similarities (the profile).
#include <cstdint>
#include <vector>

#include "analysis/HierarchicalClustering.h"
#include "analysis/TAnalysisRun.h"
#include "analysis/TDistanceMatrix.h"
#include "calc/TPerson.h"

struct TSilhouette {
    std::int32_t Groups = 0;
    // The mean over all persons of (b - a) / max(a, b), with a the mean
    // distance to the others of the person's group and b the smallest mean
    // distance to another group's persons; 0 for a person alone in a group.
    double MeanWidth = 0;
};

// The mean silhouette width of the cuts of `dendrogram` into 2, 3, ...,
// maxGroups groups (no more than n - 1), on `distances` as filled for the
// clustering (ClusterDistance applies). One pass over the pairs.
std::vector<TSilhouette> MeanSilhouettes(const TDistanceMatrix& distances, const TDendrogram& dendrogram,
                                         std::int32_t maxGroups = 10, TAnalysisRun run = {});

// The number of groups with the largest mean width (the fewer groups of
// equal widths); 0 when there is none.
std::int32_t BestGroupCount(const std::vector<TSilhouette>& silhouettes);

struct TGroupProfile {
    std::int32_t GroupCount = 0;
    // Group g (1..GroupCount) is at g - 1.
    std::vector<std::int32_t> Sizes;
    // [group][item]: the mean and the standard deviation (population form)
    // of each item over the group's persons that have a value for it; NaN
    // when none has.
    std::vector<std::vector<double>> Means;
    std::vector<std::vector<double>> StandardDeviations;
    // The mean similarity of the pairs of persons within group g (g, g) and
    // between groups g and h (g, h), over the pairs that have a value; NaN
    // when none has (a group of one has no pairs within).
    std::vector<double> MeanSimilarities;  // GroupCount x GroupCount, row by row
    double MeanSimilarity(std::int32_t g, std::int32_t h) const
    {
        return MeanSimilarities[static_cast<std::size_t>((g - 1) * GroupCount + (h - 1))];
    }
};

// The profile of `groups` (each person's group, 1..K) over the values the
// calculation compared: the calculator's persons (after scaling, NaN for an
// answer left out) and its items; the similarities are 1 - the stored
// distances, pairs without a value left out.
TGroupProfile ProfileGroups(const TPersonList& persons, const std::vector<std::int32_t>& items,
                            const std::vector<std::int32_t>& groups, const TDistanceMatrix& distances,
                            TAnalysisRun run = {});
