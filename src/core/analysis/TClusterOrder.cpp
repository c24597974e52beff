/*
 * Builds the full distance matrix from the pair function, clusters it with average linkage and
 * returns the leaf order. A stop requested through progress turns into an empty order.
 */
#include "analysis/TClusterOrder.h"

#include <algorithm>

#include "analysis/HierarchicalClustering.h"
#include "analysis/TDistanceMatrix.h"
#include "analysis/TOrderRun.h"

std::vector<std::int32_t> ClusterOrder(std::int32_t personCount, const TPairDistance& distance,
                                       const TOrderProgress& progress)
{
    const std::int32_t n = std::max(personCount, 0);
    try {
        const TAnalysisRun run = OrderRun(progress);
        TDistanceMatrix distances(n);
        distances.Fill(distance);
        return LeafOrder(ClusterPersons(distances, TLinkage::Average, run));
    } catch (const EAnalysisStopped&) {
        return {};
    }
}
