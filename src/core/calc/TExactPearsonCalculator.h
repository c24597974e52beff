#pragma once
// "傾向近似性" in exact arithmetic: Pearson's r of two persons, computed from
// exact integer sums over the items (TExactInputs) and rounded once to long
// double, r = (m Sxy - Sx Sy) / sqrt((m Sxx - Sx^2)(m Syy - Sy^2)).
//
// Each person's values are moved by their lowest value first (r does not
// change), so that a large level costs nothing. The sums are then formed
// on the exact double product of TExactSums where it holds them, in 64- or
// 128-bit integers where those do, in big integers otherwise; which one is
// decided from the values before the first pair.
#include "calc/TExactCalculator.h"

class TExactPearsonCalculator : public TExactCalculator {
public:
    // A person without spread gives 0 with everybody, as the measure does;
    // with missing.Pairwise a pair sharing too few items, or where either
    // person has no spread over them, has no value (NaN).
    TExactPearsonCalculator(TPersonList persons, std::vector<std::int32_t> items, TExactInputs inputs,
                            TMissingAnswers missing = {}, TPairStore store = TPairStore::Matrix);
    long double Compute(const TPerson& a, const TPerson& b) override;
    int CompareAbs(std::uint32_t i, std::uint32_t j, const TBigInt& b, const TBigInt& d) const override;

protected:
    std::size_t ComputePairs(std::uint32_t first, std::uint32_t second, std::size_t count, long double* out) override;

private:
    struct TParts {
        bool HasValue = false;  // false: NaN
        TBigInt Num;
        TBigInt Rad;  // 0: r is 0
    };
    // The exact parts of a pair, in big integers.
    TParts BigParts(std::uint32_t i, std::uint32_t j) const;
    long double BigValue(std::uint32_t i, std::uint32_t j) const;
    // r of a pair from its sum of products (full items, 64-bit values).
    long double FromProductSum(std::uint32_t i, std::uint32_t j, __int128 products) const;
    long double PairwiseValue(std::uint32_t i, std::uint32_t j) const;
    long double Value(std::uint32_t i, std::uint32_t j, const double* kernelSum) const;

    // values: moved by each person's lowest.
    bool parts128 = false;  // numerator and spreads fit 128 bits
    bool rad128 = false;  // the product of two spreads fits 128 bits
    // Per person (full items): the sum, and m Sxx - Sx^2.
    std::vector<__int128> sums;
    std::vector<__int128> spreads;
    // With the kernel, where the parts of every r fit in doubles: each
    // person's sum, spread and 1 / sqrt(spread), for ExactRounding's rows;
    // empty otherwise. Four zeros follow the last person.
    std::vector<double> rowSums;
    std::vector<double> rowSpreads;
    std::vector<double> rowRoots;
    // Whether the rows take AVX2 and FMA, else SSE2: not with the generic
    // loop, which works as on a processor without them.
    bool rowVectors = false;
    // Otherwise, where the product of two spreads fits 128 bits: each
    // person's 1 / sqrt(spread) in long double (0 without spread).
    std::vector<long double> roots;
};
