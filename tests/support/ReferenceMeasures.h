#pragma once
// The two measures written the plain way, pair by pair, straight from their
// definitions: every value read through TPerson::Values, Abs per value, the
// five sums of r computed afresh for each pair. The calculators must agree
// with these bit for bit.
#include <cmath>
#include <cstdint>
#include <vector>

#include "calc/TCalculator.h"
#include "data/TPerson.h"

namespace Reference {

inline long double Euclidean(const TPerson& a, const TPerson& b, const std::vector<std::int32_t>& items)
{
    long double sum = 0;
    for (std::int32_t k : items) {
        const long double x = TCalculator::Abs(a.Values()[k]);
        const long double y = TCalculator::Abs(b.Values()[k]);
        const long double t = x - y;
        sum = t * t + sum;
    }
    const long double d = std::sqrt(sum);
    return 1 / (d + 1);
}

// r from its one-pass form; a person without spread (all values equal, up
// to the rounding of the sums) gives 0.
inline long double Pearson(const TPerson& a, const TPerson& b, const std::vector<std::int32_t>& items)
{
    long double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    for (std::int32_t k : items)
        sx = sx + a.Values()[k];
    for (std::int32_t k : items)
        sy = sy + b.Values()[k];
    for (std::int32_t k : items)
        sxx = sxx + a.Values()[k] * a.Values()[k];
    for (std::int32_t k : items)
        syy = syy + b.Values()[k] * b.Values()[k];
    for (std::int32_t k : items)
        sxy = sxy + a.Values()[k] * b.Values()[k];
    const long double m = static_cast<long double>(items.size());
    const long double num = sxy - (sx * sy) / m;
    const long double vx = sxx - (sx * sx) / m;
    const long double vy = syy - (sy * sy) / m;
    const long double bound = 0x1p-62L * m;
    if (vx <= bound * sxx || vy <= bound * syy)
        return 0;
    const long double den = std::sqrt(vx * vy);
    return den == 0 ? 0 : num / den;
}

}  // namespace Reference
