#pragma once
// The two measures written the plain way, pair by pair, straight from their
// definitions: every value read through TPerson::Values, Abs per value, the
// five sums of r computed afresh for each pair. The calculators must agree
// with these bit for bit.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "calc/TCalculator.h"
#include "calc/TPerson.h"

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

// r from its one-pass form. A person whose values on the items are all
// equal gives 0, as does a negative product of the spreads; r is kept
// within [-1, 1].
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
    bool constantA = true, constantB = true;
    for (std::int32_t k : items) {
        constantA = constantA && a.Values()[k] == a.Values()[items[0]];
        constantB = constantB && b.Values()[k] == b.Values()[items[0]];
    }
    if (constantA || constantB)
        return 0;
    if (vx * vy < 0)
        return 0;
    const long double den = std::sqrt(vx * vy);
    if (den == 0)
        return 0;
    return std::clamp(num / den, -1.0L, 1.0L);
}

}  // namespace Reference
