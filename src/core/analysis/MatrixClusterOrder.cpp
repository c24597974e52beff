#include "analysis/MatrixClusterOrder.h"

#include "analysis/HierarchicalClustering.h"
#include "analysis/TClusterOrder.h"
#include "calc/TCalculator.h"

std::uint64_t ClusterOrderMemoryBytes(std::uint64_t persons)
{
    return ClusteringMemoryBytes(persons);
}

void FillDistances(TDistanceMatrix& distances, const TCalculator& calculator, TAnalysisRun run)
{
    distances.Fill(
        [&calculator](std::int32_t i, std::int32_t j) { return DistanceOfSimilarity(calculator.GetValue(i, j)); }, run);
}

std::vector<std::int32_t> MatrixClusterOrder(const TCalculator& calculator)
{
    TDistanceMatrix distances(calculator.GetPersonCount());
    FillDistances(distances, calculator);
    return LeafOrder(ClusterPersons(distances, TLinkage::Average));
}
