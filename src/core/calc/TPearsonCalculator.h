#pragma once
// "傾向近似性": Pearson's r of two persons over Items.
#include "calc/TCalculator.h"
#include "calc/TExactSums.h"
#include "calc/TItemTable.h"
#include "calc/TMissingAnswers.h"

class TPearsonCalculator : public TCalculator {
public:
    // With missing.Pairwise, each pair is measured over the items both
    // persons answered; a pair sharing too few, or where either person has
    // no spread over them, has no value (NaN).
    TPearsonCalculator(TPersonList persons, std::vector<std::int32_t> items, TSumPath path = TSumPath::Fastest,
                       TMissingAnswers missing = {}, TPairStore store = TPairStore::Matrix);
    long double Compute(const TPerson& a, const TPerson& b) override;
    // Whether the sums of products are exact sums (TExactSums).
    bool UsesExactSums() const { return exact.Usable(); }

    long double Sum(const TPerson& p) const;
    long double SumOfSquares(const TPerson& p) const;
    long double SumOfProducts(const TPerson& a, const TPerson& b) const;
    // Whether p's values at the items are all exactly equal: no spread,
    // whatever rounding leaves of the sums.
    bool IsConstant(const TPerson& p) const;

protected:
    std::size_t ComputePairs(std::uint32_t first, std::uint32_t second, std::size_t count, long double* out) override;
    // Exact sums cost about one term per pair.
    std::uint64_t TermsPerPair() const override { return exact.Usable() ? 1 : TCalculator::TermsPerPair(); }

private:
    // What r needs of one person alone, worked out once per person.
    struct TMoments {
        long double Sum;
        long double SumOfSquares;
        long double Spread;  // SumOfSquares - Sum^2 / m
        bool Constant;  // all values equal
        int Errors;  // floating-point errors raised on the way
    };

    template<class T>
    int Correlations(const T* rows, std::uint32_t first, std::uint32_t second, std::size_t count,
                     long double* out) const;
    int ExactCorrelations(std::uint32_t first, std::uint32_t second, std::size_t count, long double* out) const;
    long double ProductSum(std::uint32_t first, std::uint32_t second) const;
    long double Correlation(long double sumOfProducts, std::uint32_t first, std::uint32_t second) const;
    // r of one pair over its shared items.
    long double PairwiseCorrelation(std::uint32_t first, std::uint32_t second) const;
    // With missing answers left out: the pairs of two persons who answered
    // every item from exact sums, the others over their shared items.
    std::size_t PairwiseCorrelations(std::uint32_t first, std::uint32_t second, std::size_t count, long double* out);

    const TMissingAnswers missing;
    TItemTable table;
    // With missing.Pairwise: who answered every item (CompletePersons).
    const std::vector<char> complete;
    TExactSums exact;
    // Not needed when Pairwise without exact sums.
    std::vector<TMoments> moments;
};
