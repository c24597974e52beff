// Times the groups of a finished matrix, linkage by linkage, and measures
// their memory against the estimate: random persons with answers 1-5,
// tendency similarity computed once on `threads` threads, then for each
// linkage the distances filled, the clustering, the silhouettes of 2..10
// groups and a profile of the best cut; the map of persons once.
//
// Usage: bench_groups [persons] [items] [threads] [map: 0|1]   (default 20000 50 2 1)
// Prints processor seconds (the clustering runs on one thread; on a shared
// machine processor time is the better guide), the peak resident memory
// against ClusteringMemoryBytes and CalculationMemoryBytes, the bytes a
// pair took, and the largest number of persons whose groups fit in 24 GB.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "ProcessFigures.h"
#include "analysis/GroupMeasures.h"
#include "analysis/HierarchicalClustering.h"
#include "analysis/MatrixClusterOrder.h"
#include "analysis/PersonMap.h"
#include "calc/TPearsonCalculator.h"
#include "sys/MemoryEstimate.h"

namespace {

const char* NameOf(TLinkage linkage)
{
    switch (linkage) {
    case TLinkage::Average:
        return "average";
    case TLinkage::Complete:
        return "complete";
    case TLinkage::Single:
        return "single";
    case TLinkage::Ward:
        return "ward";
    }
    return "?";
}

// The largest n whose pairs at `perPair` bytes and persons at `perPerson`
// bytes fit in `bytes`.
std::uint64_t LargestFitting(double bytes, double perPair, double perPerson)
{
    std::uint64_t n = static_cast<std::uint64_t>(std::sqrt(2 * bytes / perPair)) + 2;
    while (n > 2 &&
           static_cast<double>(n) * static_cast<double>(n - 1) / 2 * perPair + static_cast<double>(n) * perPerson >
               bytes)
        --n;
    return n;
}

}  // namespace

int main(int argc, char** argv)
{
    const int persons = argc > 1 ? std::atoi(argv[1]) : 20000;
    const int items = argc > 2 ? std::atoi(argv[2]) : 50;
    const unsigned threads = argc > 3 ? static_cast<unsigned>(std::atoi(argv[3])) : 2;
    const bool withMap = argc > 4 ? std::atoi(argv[4]) != 0 : true;

    std::mt19937 random(1);
    std::uniform_int_distribution<int> answer(1, 5);
    TPersonList list;
    for (int p = 0; p < persons; ++p) {
        std::vector<long double> values(static_cast<std::size_t>(items));
        for (long double& v : values)
            v = answer(random);
        list.emplace_back(u"p", std::move(values));
    }
    std::vector<std::int32_t> chosen(static_cast<std::size_t>(items));
    for (int k = 0; k < items; ++k)
        chosen[static_cast<std::size_t>(k)] = k;
    TPearsonCalculator calculator(std::move(list), chosen);
    double cpu = 0;
    const double wall = SecondsOf([&] { calculator.RunAll(threads); }, &cpu);
    std::printf("matrix of %d persons x %d items on %u threads: %.2f s, processor %.2f s\n", persons, items, threads,
                wall, cpu);
    const long beforeKb = PeakResidentKb();

    TDistanceMatrix distances(persons);
    for (const TLinkage linkage : {TLinkage::Average, TLinkage::Complete, TLinkage::Single, TLinkage::Ward}) {
        double fillCpu = 0, clusterCpu = 0, silhouetteCpu = 0, profileCpu = 0;
        SecondsOf([&] { FillDistances(distances, calculator); }, &fillCpu);
        TDendrogram tree;
        SecondsOf([&] { tree = ClusterPersons(distances, linkage); }, &clusterCpu);
        std::vector<TSilhouette> widths;
        SecondsOf(
            [&] {
                FillDistances(distances, calculator);
                widths = MeanSilhouettes(distances, tree);
            },
            &silhouetteCpu);
        const std::int32_t best = BestGroupCount(widths);
        SecondsOf([&] { ProfileGroups(calculator.GetPersons(), chosen, CutIntoGroups(tree, best), distances); },
                  &profileCpu);
        std::printf("%-8s fill %.2f s, clustering %.2f s, refill + silhouettes 2..10 %.2f s, profile %.2f s "
                    "(processor); best K %d\n",
                    NameOf(linkage), fillCpu, clusterCpu, silhouetteCpu, profileCpu, best);
    }
    if (withMap) {
        TPersonMap map;
        const double mapWall = SecondsOf([&] { map = ClassicalScaling(distances); }, &cpu);
        std::printf("map: %.2f s, processor %.2f s; shares %.4f %.4f%s\n", mapWall, cpu, map.ExplainedShares[0],
                    map.ExplainedShares[1], map.Converged ? "" : " (not converged)");
    }

    const long peakKb = PeakResidentKb();
    const double n = persons;
    const double pairs = n * (n - 1) / 2;
    const double measuredPerPair = (static_cast<double>(peakKb - beforeKb) * 1024.0) / pairs;
    const std::uint64_t estimate = ClusteringMemoryBytes(static_cast<std::uint64_t>(persons));
    const std::uint64_t calculation =
        CalculationMemoryBytes(static_cast<std::uint64_t>(persons), static_cast<std::uint64_t>(items));
    std::printf("peak resident %.2f GB; the groups added %.2f GB, estimated %.2f GB (%.2f bytes a pair); the "
                "calculation before them %.2f GB, estimated %.2f GB\n",
                static_cast<double>(peakKb) * 1024.0 / 1e9, static_cast<double>(peakKb - beforeKb) * 1024.0 / 1e9,
                static_cast<double>(estimate) / 1e9, measuredPerPair, static_cast<double>(beforeKb) * 1024.0 / 1e9,
                static_cast<double>(calculation) / 1e9);
    const double budget = 24e9;
    std::printf("largest n in 24 GB: %llu for the groups of a matrix already held (tavrin-matrix, the window: "
                "10 + %.2f bytes a pair), %llu for the groups alone (%.2f bytes a pair)\n",
                static_cast<unsigned long long>(LargestFitting(budget, 10.0 + measuredPerPair, 96.0 + 50 * 40.0)),
                measuredPerPair, static_cast<unsigned long long>(LargestFitting(budget, measuredPerPair, 96.0)),
                measuredPerPair);
    return 0;
}
