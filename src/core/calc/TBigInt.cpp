/*
 * Stores a signed integer as a sign flag plus a magnitude in 64-bit limbs. It does schoolbook
 * addition, multiplication and shifts through unsigned 128-bit intermediates. Every operation that
 * can leave high zero limbs ends in Trim, which also clears the sign of zero. So each value has
 * one representation, and the defaulted == can simply compare members. Addition dispatches on the
 * signs to AddMagnitude or SubtractMagnitude, and subtraction is addition of the negation.
 */
#include "calc/TBigInt.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

using u128 = unsigned __int128;

int CompareMagnitudes(const std::vector<std::uint64_t>& a, const std::vector<std::uint64_t>& b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    for (std::size_t k = a.size(); k-- > 0;) {
        if (a[k] != b[k])
            return a[k] < b[k] ? -1 : 1;
    }
    return 0;
}

// a - b for |a| >= |b|.
std::vector<std::uint64_t> Difference(const std::vector<std::uint64_t>& a, const std::vector<std::uint64_t>& b)
{
    std::vector<std::uint64_t> out(a.size());
    std::uint64_t borrow = 0;
    for (std::size_t k = 0; k < a.size(); ++k) {
        const std::uint64_t y = k < b.size() ? b[k] : 0;
        const u128 d = static_cast<u128>(a[k]) - y - borrow;
        out[k] = static_cast<std::uint64_t>(d);
        borrow = static_cast<std::uint64_t>(d >> 64) != 0 ? 1 : 0;
    }
    return out;
}

}  // namespace

TBigInt::TBigInt(std::int64_t value)
{
    negative = value < 0;
    // Computing 0 - x in unsigned arithmetic gives the magnitude even for INT64_MIN: -2^63 becomes
    // 2^63.
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    if (magnitude != 0)
        limbs.push_back(magnitude);
}

TBigInt TBigInt::FromUInt128(unsigned __int128 value)
{
    TBigInt out;
    out.limbs = {static_cast<std::uint64_t>(value), static_cast<std::uint64_t>(value >> 64)};
    out.Trim();
    return out;
}

TBigInt TBigInt::FromInt128(__int128 value)
{
    const bool neg = value < 0;
    TBigInt out = FromUInt128(neg ? 0 - static_cast<u128>(value) : static_cast<u128>(value));
    // A value of 0 keeps negative false, as Trim would leave it.
    out.negative = neg && !out.limbs.empty();
    return out;
}

TBigInt TBigInt::Pow10(unsigned e)
{
    TBigInt out(1);
    // 10^18 is the largest power of ten below 2^63, so it fits the int64 constructor; e = 40 gives
    // two such factors and a rest of 10^4.
    const TBigInt step(std::int64_t{1'000'000'000'000'000'000});
    for (; e >= 18; e -= 18)
        out *= step;
    std::int64_t rest = 1;
    for (; e > 0; --e)
        rest *= 10;
    out *= TBigInt(rest);
    return out;
}

TBigInt TBigInt::Pow2(unsigned e)
{
    return TBigInt(1) << e;
}

unsigned TBigInt::BitLength() const
{
    if (limbs.empty())
        return 0;
    // Limbs {x, 1} give 128 - 63 = 65 bits.
    return static_cast<unsigned>(64 * limbs.size()) - static_cast<unsigned>(std::countl_zero(limbs.back()));
}

long double TBigInt::ToLongDouble() const
{
    if (limbs.empty())
        return 0;
    const unsigned bits = BitLength();
    // The top 128 bits, the rest only as a sticky bit below them.
    long double value;
    if (bits <= 128) {
        value = static_cast<long double>(LowMagnitude());
    } else {
        // For 200 bits the shift is 72, so the first word starts at bit 8 of limb 1.
        const unsigned shift = bits - 128;
        u128 top = 0;
        for (unsigned b = 0; b < 128; b += 64) {
            const unsigned at = shift + b;
            const std::size_t limb = at / 64;
            const unsigned offset = at % 64;
            std::uint64_t word = limbs[limb] >> offset;
            if (offset != 0 && limb + 1 < limbs.size())
                word |= limbs[limb + 1] << (64 - offset);
            top |= static_cast<u128>(word) << b;
        }
        bool sticky = false;
        for (std::size_t k = 0; k < shift / 64 && !sticky; ++k)
            sticky = limbs[k] != 0;
        // These are the bits of the limb at the cut that lie below it.
        if (!sticky && shift % 64 != 0)
            sticky = (limbs[shift / 64] & ((std::uint64_t{1} << (shift % 64)) - 1)) != 0;
        // The sticky bit, ORed into the lowest of the 128 bits, records that something nonzero was
        // dropped. Then a value just above a halfway point is not rounded as an exact tie. ldexp
        // then restores the scale.
        value = std::ldexp(static_cast<long double>(top | (sticky ? 1 : 0)), static_cast<int>(shift));
    }
    return negative ? -value : value;
}

bool TBigInt::FitsInt128() const
{
    return BitLength() <= 127;
}

__int128 TBigInt::ToInt128() const
{
    const __int128 magnitude = static_cast<__int128>(LowMagnitude());
    return negative ? -magnitude : magnitude;
}

std::string TBigInt::ToString() const
{
    if (limbs.empty())
        return "0";
    std::vector<std::uint64_t> rest = limbs;
    std::string digits;
    while (!rest.empty()) {
        u128 remainder = 0;
        for (std::size_t k = rest.size(); k-- > 0;) {
            // remainder is below 10, so shifting it up 64 bits and adding a limb fits in 128 bits.
            const u128 current = (remainder << 64) | rest[k];
            rest[k] = static_cast<std::uint64_t>(current / 10);
            remainder = current % 10;
        }
        digits += static_cast<char>('0' + static_cast<int>(remainder));
        while (!rest.empty() && rest.back() == 0)
            rest.pop_back();
    }
    // Digits are gathered least significant first, so the sign added last ends up in front after
    // the reverse.
    if (negative)
        digits += '-';
    std::reverse(digits.begin(), digits.end());
    return digits;
}

TBigInt TBigInt::operator-() const
{
    TBigInt out = *this;
    // Negating 0 leaves it non-negative.
    out.negative = !negative && !limbs.empty();
    return out;
}

TBigInt TBigInt::Abs() const
{
    TBigInt out = *this;
    out.negative = false;
    return out;
}

void TBigInt::AddMagnitude(const std::vector<std::uint64_t>& other)
{
    if (other.size() > limbs.size())
        limbs.resize(other.size(), 0);
    std::uint64_t carry = 0;
    for (std::size_t k = 0; k < limbs.size(); ++k) {
        const u128 s = static_cast<u128>(limbs[k]) + (k < other.size() ? other[k] : 0) + carry;
        limbs[k] = static_cast<std::uint64_t>(s);
        carry = static_cast<std::uint64_t>(s >> 64);
        // Past the end of other with no carry left, the higher limbs stay as they are.
        if (carry == 0 && k >= other.size())
            break;
    }
    if (carry != 0)
        limbs.push_back(carry);
}

void TBigInt::SubtractMagnitude(const std::vector<std::uint64_t>& other)
{
    if (CompareMagnitudes(limbs, other) >= 0) {
        limbs = Difference(limbs, other);
    } else {
        limbs = Difference(other, limbs);
        // 5 - 7 on magnitudes becomes 7 - 5 = 2 with the sign turned, so 5 + (-7) gives -2.
        negative = !negative;
    }
    Trim();
}

TBigInt& TBigInt::operator+=(const TBigInt& other)
{
    if (other.limbs.empty())
        return *this;
    // Copying other keeps its sign when this value is 0.
    if (limbs.empty())
        return *this = other;
    if (negative == other.negative)
        AddMagnitude(other.limbs);
    else
        SubtractMagnitude(other.limbs);
    return *this;
}

TBigInt& TBigInt::operator-=(const TBigInt& other)
{
    return *this += -other;
}

TBigInt operator*(const TBigInt& a, const TBigInt& b)
{
    TBigInt out;
    if (a.limbs.empty() || b.limbs.empty())
        return out;
    out.limbs.assign(a.limbs.size() + b.limbs.size(), 0);
    for (std::size_t i = 0; i < a.limbs.size(); ++i) {
        std::uint64_t carry = 0;
        for (std::size_t j = 0; j < b.limbs.size(); ++j) {
            // The sum is at most (2^64-1)^2 + 2(2^64-1) = 2^128 - 1, so the product plus limb plus
            // carry never overflows.
            const u128 p = static_cast<u128>(a.limbs[i]) * b.limbs[j] + out.limbs[i + j] + carry;
            out.limbs[i + j] = static_cast<std::uint64_t>(p);
            carry = static_cast<std::uint64_t>(p >> 64);
        }
        out.limbs[i + b.limbs.size()] = carry;
    }
    out.negative = a.negative != b.negative;
    out.Trim();
    return out;
}

TBigInt& TBigInt::operator*=(const TBigInt& other)
{
    return *this = *this * other;
}

TBigInt TBigInt::operator<<(unsigned bits) const
{
    if (limbs.empty())
        return *this;
    TBigInt out;
    out.negative = negative;
    const std::size_t whole = bits / 64;
    const unsigned part = bits % 64;
    // One extra limb holds the bits shifted out of the top; Trim drops it when it stays empty.
    out.limbs.assign(whole + limbs.size() + 1, 0);
    for (std::size_t k = 0; k < limbs.size(); ++k) {
        out.limbs[whole + k] |= limbs[k] << part;
        // With part 0 the spill into the next limb is skipped, because a shift by 64 bits is
        // undefined for a 64-bit word.
        if (part != 0)
            out.limbs[whole + k + 1] |= limbs[k] >> (64 - part);
    }
    out.Trim();
    return out;
}

std::strong_ordering operator<=>(const TBigInt& a, const TBigInt& b)
{
    if (a.Sign() != b.Sign())
        return a.Sign() <=> b.Sign();
    const int magnitude = CompareMagnitudes(a.limbs, b.limbs);
    // For negatives the larger magnitude is the smaller value: -3 against -5 compares 3 < 5, which
    // is turned round to give -3 > -5.
    const int order = a.negative ? -magnitude : magnitude;
    return order <=> 0;
}

unsigned __int128 TBigInt::LowMagnitude() const
{
    u128 value = 0;
    if (!limbs.empty())
        value = limbs[0];
    if (limbs.size() > 1)
        value |= static_cast<u128>(limbs[1]) << 64;
    return value;
}

void TBigInt::Trim()
{
    while (!limbs.empty() && limbs.back() == 0)
        limbs.pop_back();
    if (limbs.empty())
        negative = false;
}
