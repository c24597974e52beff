/*
 * Turns a calculator's similarities into a distance matrix and reads the persons' order off its
 * average-linkage tree. Filling takes the first fifth of the progress and clustering the rest, and
 * a stop request during either yields an empty order.
 */
#include "analysis/MatrixClusterOrder.h"

#include "analysis/HierarchicalClustering.h"
#include "analysis/TClusterOrder.h"
#include "analysis/TOrderRun.h"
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

std::vector<std::int32_t> MatrixClusterOrder(const TCalculator& calculator, const TOrderProgress& progress)
{
    try {
        const TAnalysisRun run = OrderRun(progress);
        TDistanceMatrix distances(calculator.GetPersonCount());
        FillDistances(distances, calculator, run.Part(0, 0.2));
        // ClusterPersons overwrites the distances, so this matrix serves only this one tree.
        return LeafOrder(ClusterPersons(distances, TLinkage::Average, run.Part(0.2, 1)));
    } catch (const EAnalysisStopped&) {
        return {};
    }
}
