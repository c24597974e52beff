#pragma once
// The two measures over the items that both persons answered: a NaN value is
// a missing answer, and an item that either person lacks is left out of the
// pair. The terms are formed and summed in item order exactly as the full
// measures form them, so a pair with no missing answer gets the full
// measure's value. A pair that has no value (too few shared items; for r, a
// person without spread over them) gets NaN.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "calc/PairKernels.h"

namespace PairwiseMeasures {

constexpr long double NoValue = std::numeric_limits<long double>::quiet_NaN();

// 1 / (1 + distance) over the shared items of two rows of absolute values.
template<class T>
long double Similarity(const T* x, const T* y, std::size_t width, std::uint32_t minItems)
{
    long double sum = 0;
    std::uint32_t shared = 0;
    for (std::size_t k = 0; k < width; ++k) {
        const long double a = PairKernels::Load(x[k]);
        const long double b = PairKernels::Load(y[k]);
        if (std::isnan(a) || std::isnan(b))
            continue;
        const long double t = a - b;
        sum = t * t + sum;
        ++shared;
    }
    if (shared < minItems)
        return NoValue;
    const long double d = std::sqrt(sum);
    return 1 / (d + 1);
}

// Pearson's r over the shared items, by the one-pass formula of the full
// measure, kept within [-1, 1]. No value when either person's shared values
// are all equal; 0, as in the full measure, when rounding alone leaves the
// spreads of unequal values no positive product.
template<class T>
long double Correlation(const T* x, const T* y, std::size_t width, std::uint32_t minItems)
{
    long double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    long double firstX = 0, firstY = 0;
    bool constantX = true, constantY = true;
    std::uint32_t shared = 0;
    for (std::size_t k = 0; k < width; ++k) {
        const long double a = PairKernels::Load(x[k]);
        const long double b = PairKernels::Load(y[k]);
        if (std::isnan(a) || std::isnan(b))
            continue;
        if (shared == 0) {
            firstX = a;
            firstY = b;
        }
        constantX = constantX && a == firstX;
        constantY = constantY && b == firstY;
        sx = sx + a;
        sy = sy + b;
        sxx = sxx + a * a;
        syy = syy + b * b;
        sxy = sxy + a * b;
        ++shared;
    }
    if (shared < minItems || shared == 0 || constantX || constantY)
        return NoValue;
    const long double m = static_cast<long double>(shared);
    const long double num = sxy - (sx * sy) / m;
    const long double vx = sxx - (sx * sx) / m;
    const long double vy = syy - (sy * sy) / m;
    const long double radicand = vx * vy;
    if (!std::isgreater(radicand, 0.0L))
        return 0;
    const long double r = num / std::sqrt(radicand);
    if (std::isgreater(r, 1.0L))
        return 1;
    if (std::isless(r, -1.0L))
        return -1;
    return r;
}

}  // namespace PairwiseMeasures
