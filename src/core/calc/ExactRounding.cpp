#include "calc/ExactRounding.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

using u128 = unsigned __int128;

// An unsigned integer of 384 bits for the comparisons of the common case.
struct TWide {
    static constexpr unsigned Limbs = 6;
    static constexpr unsigned Bits = 64 * Limbs;
    std::uint64_t w[Limbs] = {};

    static TWide From(u128 value)
    {
        TWide out;
        out.w[0] = static_cast<std::uint64_t>(value);
        out.w[1] = static_cast<std::uint64_t>(value >> 64);
        return out;
    }

    unsigned BitLength() const
    {
        for (unsigned k = Limbs; k-- > 0;) {
            if (w[k] != 0)
                return 64 * k + 64 - static_cast<unsigned>(std::countl_zero(w[k]));
        }
        return 0;
    }

    // this * b, which must fit.
    TWide Times(u128 b) const
    {
        TWide out;
        const std::uint64_t bl[2] = {static_cast<std::uint64_t>(b), static_cast<std::uint64_t>(b >> 64)};
        for (unsigned j = 0; j < 2; ++j) {
            std::uint64_t carry = 0;
            for (unsigned i = 0; i + j < Limbs; ++i) {
                const u128 p = static_cast<u128>(w[i]) * bl[j] + out.w[i + j] + carry;
                out.w[i + j] = static_cast<std::uint64_t>(p);
                carry = static_cast<std::uint64_t>(p >> 64);
            }
        }
        return out;
    }

    // this * 2^bits, which must fit.
    TWide Shifted(unsigned bits) const
    {
        TWide out;
        const unsigned whole = bits / 64;
        const unsigned part = bits % 64;
        for (unsigned k = 0; k + whole < Limbs; ++k) {
            out.w[k + whole] |= w[k] << part;
            if (part != 0 && k + whole + 1 < Limbs)
                out.w[k + whole + 1] |= w[k] >> (64 - part);
        }
        return out;
    }

    // this - b for this >= b.
    TWide Minus(const TWide& b) const
    {
        TWide out;
        std::uint64_t borrow = 0;
        for (unsigned k = 0; k < Limbs; ++k) {
            const u128 d = static_cast<u128>(w[k]) - b.w[k] - borrow;
            out.w[k] = static_cast<std::uint64_t>(d);
            borrow = static_cast<std::uint64_t>(d >> 64) != 0 ? 1 : 0;
        }
        return out;
    }

    friend int Compare(const TWide& a, const TWide& b)
    {
        for (unsigned k = Limbs; k-- > 0;) {
            if (a.w[k] != b.w[k])
                return a.w[k] < b.w[k] ? -1 : 1;
        }
        return 0;
    }
};

unsigned BitLength(u128 value)
{
    const auto high = static_cast<std::uint64_t>(value >> 64);
    if (high != 0)
        return 128 - static_cast<unsigned>(std::countl_zero(high));
    return 64 - static_cast<unsigned>(std::countl_zero(static_cast<std::uint64_t>(value)));
}

int Sign(std::strong_ordering order)
{
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// |value| rounded to nearest, ties to even, from a positive candidate a few
// units of its last place away at most, with compare(B, k) = sign(|value| -
// B * 2^-k): each midpoint next to the candidate is compared exactly, and
// the candidate moves while the value lies beyond one.
template<class TCompare>
long double RoundAbs(long double candidate, TCompare&& compare)
{
    constexpr long double Up = std::numeric_limits<long double>::infinity();
    long double a = candidate;
    for (;;) {
        int exponent = 0;
        const long double fraction = std::frexp(a, &exponent);  // [0.5, 1)
        const auto q = static_cast<std::uint64_t>(std::ldexp(fraction, 64));
        const int e = 64 - exponent;  // a = q * 2^-e
        int c = compare(2 * static_cast<u128>(q) + 1, e + 1);
        if (c > 0) {
            a = std::nextafter(a, Up);
            continue;
        }
        if (c == 0)
            return (q & 1) != 0 ? std::nextafter(a, Up) : a;
        // Below a power of two the next smaller number lies half as far.
        if (q == std::uint64_t{1} << 63)
            c = compare((u128{1} << 65) - 1, e + 2);
        else
            c = compare(2 * static_cast<u128>(q) - 1, e + 1);
        if (c < 0) {
            a = std::nextafter(a, 0.0L);
            continue;
        }
        if (c == 0)
            return (q & 1) != 0 ? std::nextafter(a, 0.0L) : a;
        return a;
    }
}

TBigInt Big(u128 value)
{
    return TBigInt::FromUInt128(value);
}

// sign(|num| / sqrt(rad) - b * 2^-k): num^2 * 2^2k against b^2 * rad.
int CompareTendencyDyadic(const TBigInt& num, const TBigInt& rad, u128 b, int k)
{
    const TBigInt bb = Big(b);
    return Sign(((num * num) << static_cast<unsigned>(2 * k)) <=> bb * bb * rad);
}

// sign(1 / (1 + sqrt(n) / u) - b * 2^-k) for n > 0: (2^k - b)^2 u^2 against
// n b^2 while b * 2^-k < 1.
int CompareValueDyadic(const TBigInt& n, const TBigInt& uSquared, u128 b, int k)
{
    const TBigInt scale = TBigInt::Pow2(static_cast<unsigned>(k));
    const TBigInt bb = Big(b);
    if (bb >= scale)
        return -1;
    const TBigInt gap = scale - bb;
    return Sign(gap * gap * uSquared <=> n * bb * bb);
}

}  // namespace

namespace ExactRounding {

int CompareTendency(const TBigInt& num, const TBigInt& rad, const TBigInt& b, const TBigInt& d)
{
    return Sign(num * num * d * d <=> b * b * rad);
}

int CompareValue(const TBigInt& n, const TBigInt& uSquared, const TBigInt& b, const TBigInt& d)
{
    if (n.IsZero())
        return Sign(d <=> b);  // s = 1
    if (b >= d)
        return -1;
    const TBigInt gap = d - b;
    return Sign(gap * gap * uSquared <=> n * b * b);
}

long double RoundTendency(const TBigInt& num, const TBigInt& rad)
{
    if (num.IsZero())
        return 0;
    const long double candidate = std::fabs(num.ToLongDouble()) / std::sqrt(rad.ToLongDouble());
    const long double r = RoundAbs(candidate, [&](u128 b, int k) { return CompareTendencyDyadic(num, rad, b, k); });
    return num.Sign() < 0 ? -r : r;
}

long double RoundValue(const TBigInt& n, const TBigInt& uSquared)
{
    if (n.IsZero())
        return 1;
    const long double candidate = 1 / (1 + std::sqrt(n.ToLongDouble() / uSquared.ToLongDouble()));
    return RoundAbs(candidate, [&](u128 b, int k) { return CompareValueDyadic(n, uSquared, b, k); });
}

long double RoundTendency(__int128 num, u128 rad)
{
    if (num == 0)
        return 0;
    const u128 magnitude = num < 0 ? 0 - static_cast<u128>(num) : static_cast<u128>(num);
    const TWide square = TWide::From(magnitude).Times(magnitude);
    const unsigned squareBits = square.BitLength();
    const TWide wideRad = TWide::From(rad);
    const long double candidate = static_cast<long double>(magnitude) / std::sqrt(static_cast<long double>(rad));
    const long double r = RoundAbs(candidate, [&](u128 b, int k) {
        if (squareBits + 2 * static_cast<unsigned>(k) > TWide::Bits)
            return CompareTendencyDyadic(TBigInt::FromUInt128(magnitude), Big(rad), b, k);
        return Compare(square.Shifted(2 * static_cast<unsigned>(k)), TWide::From(b).Times(b).Times(rad));
    });
    (void)wideRad;
    return num < 0 ? -r : r;
}

long double RoundValue(u128 n, u128 uSquared, long double u)
{
    if (n == 0)
        return 1;
    const long double candidate = 1 / (1 + std::sqrt(static_cast<long double>(n)) / u);
    const unsigned uBits = BitLength(uSquared);
    return RoundAbs(candidate, [&](u128 b, int k) {
        if (2 * static_cast<unsigned>(k) + uBits + 2 > TWide::Bits)
            return CompareValueDyadic(Big(n), Big(uSquared), b, k);
        const TWide scale = TWide::From(1).Shifted(static_cast<unsigned>(k));
        const TWide wideB = TWide::From(b);
        if (Compare(wideB, scale) >= 0)
            return -1;
        const TWide gap = scale.Minus(wideB);
        // gap < 2^k: gap^2 u^2 < 2^(2k + uBits)
        const TWide gapSquared = gap.Times(static_cast<u128>(gap.w[0]) | (static_cast<u128>(gap.w[1]) << 64));
        if (gap.BitLength() > 128)
            return CompareValueDyadic(Big(n), Big(uSquared), b, k);
        return Compare(gapSquared.Times(uSquared), TWide::From(b).Times(b).Times(n));
    });
}

}  // namespace ExactRounding
