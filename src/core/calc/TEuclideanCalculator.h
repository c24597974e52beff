#pragma once
// "値近似性": 1 / (1 + Euclidean distance of the absolute values over Items).
#include "calc/TCalculator.h"
#include "calc/TExactSums.h"
#include "calc/TItemTable.h"
#include "calc/TMissingAnswers.h"

// What the distance is taken between: the absolute values (the measure as
// it stands), or the values with their signs, for z-scores, whose sign
// says on which side of the mean a person lies.
enum class TDistanceOf { AbsoluteValues, SignedValues };

class TEuclideanCalculator : public TCalculator {
public:
    // With missing.Pairwise, each pair is measured over the items both
    // persons answered, and a pair sharing too few has no value (NaN).
    TEuclideanCalculator(TPersonList persons, std::vector<std::int32_t> items, TSumPath path = TSumPath::Fastest,
                         TMissingAnswers missing = {}, TDistanceOf distanceOf = TDistanceOf::AbsoluteValues,
                         TPairStore store = TPairStore::Matrix);
    long double Compute(const TPerson& a, const TPerson& b) override;
    // Whether the pairs are computed from exact sums (TExactSums).
    bool UsesExactSums() const { return exact.Usable(); }

protected:
    std::size_t ComputePairs(std::uint32_t first, std::uint32_t second, std::size_t count, long double* out) override;
    // Exact sums cost about one term per pair.
    std::uint64_t TermsPerPair() const override { return exact.Usable() ? 1 : TCalculator::TermsPerPair(); }

private:
    template<class T>
    void SquaredDistances(const T* rows, std::uint32_t first, std::uint32_t second, std::size_t count,
                          long double* out) const;
    template<class T>
    long double SquaredDistance(const T* rows, std::uint32_t first, std::uint32_t second) const;
    // The squared distance of one pair, from the table.
    long double SquaredDistance(std::uint32_t first, std::uint32_t second) const;

    // The similarity of one pair over its shared items.
    long double PairwiseSimilarity(std::uint32_t first, std::uint32_t second) const;

    // The similarities of `count` pairs from exact sums.
    void ExactSimilarities(std::uint32_t first, std::uint32_t second, std::size_t count, long double* out) const;
    // With missing answers left out: the pairs of two persons who answered
    // every item from exact sums, the others over their shared items.
    std::size_t PairwiseSimilarities(std::uint32_t first, std::uint32_t second, std::size_t count, long double* out);

    const TMissingAnswers missing;
    const bool absolute;
    // The values of the items, absolute unless SignedValues.
    TItemTable table;
    // With missing.Pairwise: who answered every item (CompletePersons).
    const std::vector<char> complete;
    TExactSums exact;
    // With exact sums of few distinct values: the similarity of each sum.
    std::vector<long double> similarities;
};
