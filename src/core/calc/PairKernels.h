#pragma once
// Inner loops over the items of one person against a few others at once.
// Each loaded value of the first person serves every pair of the group, and
// the running sums stay in registers. Every pair's sum is built term by term
// in item order, each operation rounded as on its own, so a group gives
// bit for bit the sums that one pair at a time gives.
#include <cstddef>

#include "calc/TItemTable.h"

namespace PairKernels {

inline long double Load(const THiLo& v)
{
    return static_cast<long double>(v.Hi) + v.Lo;
}

inline long double Load(const long double& v)
{
    return v;
}

// How many pairs one call of the grouped loops takes.
constexpr std::size_t GroupSize = 4;

// out[g] = sum over k of (x[k] - y_g[k])^2, y_g = y + g * stride.
template<class T>
inline void SquaredDistances(const T* x, const T* y, std::size_t stride, std::size_t width, long double* out)
{
    const T* y0 = y;
    const T* y1 = y + stride;
    const T* y2 = y + 2 * stride;
    const T* y3 = y + 3 * stride;
    long double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    for (std::size_t k = 0; k < width; ++k) {
        const long double a = Load(x[k]);
        const long double t0 = a - Load(y0[k]);
        s0 = t0 * t0 + s0;
        const long double t1 = a - Load(y1[k]);
        s1 = t1 * t1 + s1;
        const long double t2 = a - Load(y2[k]);
        s2 = t2 * t2 + s2;
        const long double t3 = a - Load(y3[k]);
        s3 = t3 * t3 + s3;
    }
    out[0] = s0;
    out[1] = s1;
    out[2] = s2;
    out[3] = s3;
}

template<class T>
inline long double SquaredDistance(const T* x, const T* y, std::size_t width)
{
    long double s = 0;
    for (std::size_t k = 0; k < width; ++k) {
        const long double t = Load(x[k]) - Load(y[k]);
        s = t * t + s;
    }
    return s;
}

// out[g] = sum over k of x[k] * y_g[k], y_g = y + g * stride.
template<class T>
inline void ProductSums(const T* x, const T* y, std::size_t stride, std::size_t width, long double* out)
{
    const T* y0 = y;
    const T* y1 = y + stride;
    const T* y2 = y + 2 * stride;
    const T* y3 = y + 3 * stride;
    long double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    for (std::size_t k = 0; k < width; ++k) {
        const long double a = Load(x[k]);
        s0 = s0 + a * Load(y0[k]);
        s1 = s1 + a * Load(y1[k]);
        s2 = s2 + a * Load(y2[k]);
        s3 = s3 + a * Load(y3[k]);
    }
    out[0] = s0;
    out[1] = s1;
    out[2] = s2;
    out[3] = s3;
}

template<class T>
inline long double ProductSum(const T* x, const T* y, std::size_t width)
{
    long double s = 0;
    for (std::size_t k = 0; k < width; ++k)
        s = s + Load(x[k]) * Load(y[k]);
    return s;
}

// Calls group(first, second, out, count) for runs of pairs that share their
// first person, `count` pairs at a time (GroupSize or 1), walking `count`
// pairs in pair order from (first, second) among n persons.
template<class Group>
inline void ForEachPairGroup(std::size_t n, std::size_t first, std::size_t second, std::size_t count, long double* out,
                             Group&& group)
{
    while (count > 0) {
        const std::size_t run = count < n - second ? count : n - second;
        const std::size_t end = second + run;
        std::size_t j = second;
        for (; j + GroupSize <= end; j += GroupSize, out += GroupSize)
            group(first, j, out, GroupSize);
        for (; j < end; ++j, ++out)
            group(first, j, out, std::size_t{1});
        count -= run;
        ++first;
        second = first + 1;
    }
}

}  // namespace PairKernels
