#pragma once
// "値近似性": 1 / (1 + Euclidean distance of the absolute values over Items).
#include "calc/TCalculator.h"

class TEuclideanCalculator : public TCalculator {
public:
    TEuclideanCalculator(TPersonList persons, std::vector<std::int32_t> items);
    long double Compute(const TPerson& a, const TPerson& b) override;
};
