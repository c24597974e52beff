#include "analysis/TClusterOrder.h"

#include <algorithm>

#include "analysis/HierarchicalClustering.h"
#include "analysis/TDistanceMatrix.h"

std::vector<std::int32_t> ClusterOrder(std::int32_t personCount, const TPairDistance& distance)
{
    const std::int32_t n = std::max(personCount, 0);
    TDistanceMatrix distances(n);
    distances.Fill(distance);
    return LeafOrder(ClusterPersons(distances, TLinkage::Average));
}
