#pragma once
// "値近似性" in exact arithmetic: 1 / (1 + sqrt(D) / U) of two persons, where
// D is the exact integer sum of the squared differences of their values
// over the items (TExactInputs, each value X / U) and the result is rounded
// once to long double.
//
// Each item's values are moved by the item's lowest value first (no
// difference changes), so that a large level costs nothing. The sums are
// then formed on the exact double product of TExactSums where it holds
// them, in 128-bit integers where those do, in big integers otherwise; a
// calculation whose sums take few values looks each similarity up.
#include "calc/TEuclideanCalculator.h"
#include "calc/TExactCalculator.h"

class TExactEuclideanCalculator : public TExactCalculator {
public:
    // With missing.Pairwise, a pair sharing too few items has no value (NaN).
    TExactEuclideanCalculator(TPersonList persons, std::vector<std::int32_t> items, TExactInputs inputs,
                              TMissingAnswers missing = {}, TDistanceOf distanceOf = TDistanceOf::AbsoluteValues,
                              TPairStore store = TPairStore::Matrix);
    long double Compute(const TPerson& a, const TPerson& b) override;
    int CompareAbs(std::uint32_t i, std::uint32_t j, const TBigInt& b, const TBigInt& d) const override;

protected:
    std::size_t ComputePairs(std::uint32_t first, std::uint32_t second, std::size_t count, long double* out) override;

private:
    // The exact sum of squared differences of a pair, in big integers, or
    // nothing when the pair shares too few items.
    bool BigSum(std::uint32_t i, std::uint32_t j, TBigInt& sum) const;
    long double BigValue(std::uint32_t i, std::uint32_t j) const;
    long double FromSum(unsigned __int128 sum) const;
    long double Value(std::uint32_t i, std::uint32_t j, const double* kernelSum) const;

    // values: absolute when asked, moved by each item's lowest.
    const bool absolute;
    // U^2, as a big integer and, where it fits, in 128 bits; U rounded.
    TBigInt denominatorSquared;
    unsigned __int128 denominatorSquared128 = 0;
    long double denominator = 1;
    // With the kernel and few possible sums: the similarity of each.
    std::vector<long double> similarities;
};
