/*
 * Each entry point builds its own distance matrix from the calculator and hands it to one
 * analysis: clustering with silhouettes, group profiles, or the person map. Each splits `run` into
 * consecutive progress parts.
 */
#include "analysis/MatrixGroups.h"

#include "analysis/MatrixClusterOrder.h"
#include "analysis/TDistanceMatrix.h"
#include "calc/TCalculator.h"

TMatrixGroups GroupMatrix(const TCalculator& calculator, TLinkage linkage, TAnalysisRun run)
{
    TMatrixGroups result;
    result.Linkage = linkage;
    TDistanceMatrix distances(calculator.GetPersonCount());
    FillDistances(distances, calculator, run.Part(0, 0.15));
    result.Dendrogram = ClusterPersons(distances, linkage, run.Part(0.15, 0.7));
    result.Order = LeafOrder(result.Dendrogram);
    // Refilled because ClusterPersons overwrote the matrix with cluster distances, while the
    // silhouettes need the original ones.
    FillDistances(distances, calculator, run.Part(0.7, 0.85));
    // Cuts of up to 10 groups are measured, and BestGroupCount picks from these.
    result.Silhouettes = MeanSilhouettes(distances, result.Dendrogram, 10, run.Part(0.85, 1));
    result.BestGroupCount = BestGroupCount(result.Silhouettes);
    return result;
}

TGroupProfile ProfileMatrixGroups(const TCalculator& calculator, const std::vector<std::int32_t>& groups,
                                  TAnalysisRun run)
{
    TDistanceMatrix distances(calculator.GetPersonCount());
    FillDistances(distances, calculator, run.Part(0, 0.5));
    return ProfileGroups(calculator.GetPersons(), calculator.GetItems(), groups, distances, run.Part(0.5, 1));
}

TPersonMap MapMatrix(const TCalculator& calculator, TAnalysisRun run, unsigned threads)
{
    TDistanceMatrix distances(calculator.GetPersonCount());
    FillDistances(distances, calculator, run.Part(0, 0.05));
    return ClassicalScaling(distances, run.Part(0.05, 1), threads);
}
