#pragma once
// Decides whether the sums of a calculation can be formed exactly in double
// arithmetic, in any order.
//
// When every value is k * 2^-f for integers k with |k| <= A and one common
// f >= 0, and m * (2A)^2 < 2^53 for m items, then every term that the pair
// loops form ((|a| - |b|)^2, a * b, a * a, a), every partial sum of them, and
// the sums of squares that the products of the persons' item vectors are
// built from, are integers times 2^-2f (or 2^-f) below 2^53 in magnitude:
// exact in double, in 64-bit integers and in long double alike. Sums of such
// terms then come out the same whatever the order of the additions.
#include <cstddef>
#include <cstdint>
#include <optional>

class TExactScale {
public:
    // The largest f tried: beyond it the values are rarely of this kind.
    static constexpr int MaxShift = 60;
    // A * A * 4 * m must stay below this.
    static constexpr std::uint64_t SumLimit = std::uint64_t{1} << 53;

    // Takes one value into account.
    void Add(long double value);
    // The common f for `terms` items (m), or nothing when some value is not
    // finite, needs an f beyond MaxShift, or the values are too large for m.
    std::optional<int> Shift(std::size_t terms) const;
    // The largest |k| at the common f; meaningful only when Shift() holds.
    std::uint64_t Bound() const;

private:
    bool failed = false;
    int shift = 0;
    long double largest = 0;
};
