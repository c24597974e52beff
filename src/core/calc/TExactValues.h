#pragma once
// What a calculator in exact arithmetic offers beyond its long doubles: the
// exact value of a pair compared with any fraction, so that its text can be
// the correctly rounded decimal of the exact value at any number of
// decimals, halves decided exactly.
#include <cstdint>

#include "calc/TBigInt.h"

class TExactValues {
public:
    // sign(|v| - b / d) for the exact value v of the pair of persons i and
    // j (i != j), b >= 0, d > 0; only for a pair that has a value.
    virtual int CompareAbs(std::uint32_t i, std::uint32_t j, const TBigInt& b, const TBigInt& d) const = 0;

protected:
    ~TExactValues() = default;
};
