/*
 * Declares a TCalculator built from persons and item indices. It overrides Compute and exposes
 * per-person and per-pair sum helpers publicly.
 */
#pragma once
// "傾向近似性": Pearson's r of two persons over Items.
#include "calc/TCalculator.h"

class TPearsonCalculator : public TCalculator {
public:
    TPearsonCalculator(TPersonList persons, std::vector<std::int32_t> items);
    long double Compute(const TPerson& a, const TPerson& b) override;

    long double Sum(const TPerson& p) const;
    long double SumOfSquares(const TPerson& p) const;
    long double SumOfProducts(const TPerson& a, const TPerson& b) const;
};
