#pragma once
// A signed integer of any size, for the exact arithmetic of the measures
// where 128 bits do not hold a sum, a product or a comparison. Plain
// schoolbook operations on 64-bit limbs: meant for numbers of a few hundred
// bits, not for thousands of digits.
#include <compare>
#include <cstdint>
#include <string>
#include <vector>

class TBigInt {
public:
    TBigInt() = default;
    TBigInt(std::int64_t value);  // NOLINT: an integer is a big integer
    static TBigInt FromInt128(__int128 value);
    static TBigInt FromUInt128(unsigned __int128 value);
    // 10^e, 2^e.
    static TBigInt Pow10(unsigned e);
    static TBigInt Pow2(unsigned e);

    // -1, 0 or 1.
    int Sign() const { return limbs.empty() ? 0 : (negative ? -1 : 1); }
    bool IsZero() const { return limbs.empty(); }
    // Bits of the magnitude: 0 for 0.
    unsigned BitLength() const;
    // The value rounded to a long double (to nearest, within one unit of
    // its last place); infinite beyond the range.
    long double ToLongDouble() const;
    // Whether the magnitude is below 2^127; then ToInt128 is exact.
    bool FitsInt128() const;
    __int128 ToInt128() const;
    std::string ToString() const;

    TBigInt operator-() const;
    TBigInt Abs() const;
    TBigInt& operator+=(const TBigInt& other);
    TBigInt& operator-=(const TBigInt& other);
    TBigInt& operator*=(const TBigInt& other);
    // Times 2^bits.
    TBigInt operator<<(unsigned bits) const;

    friend TBigInt operator+(TBigInt a, const TBigInt& b) { return a += b; }
    friend TBigInt operator-(TBigInt a, const TBigInt& b) { return a -= b; }
    friend TBigInt operator*(const TBigInt& a, const TBigInt& b);
    friend bool operator==(const TBigInt& a, const TBigInt& b) = default;
    friend std::strong_ordering operator<=>(const TBigInt& a, const TBigInt& b);

private:
    void Trim();
    // The low 128 bits of the magnitude.
    unsigned __int128 LowMagnitude() const;
    // Adds or subtracts the magnitude of `other` to this one's.
    void AddMagnitude(const std::vector<std::uint64_t>& other);
    // |this| - |other|, or |other| - |this| with the sign turned when that
    // is larger.
    void SubtractMagnitude(const std::vector<std::uint64_t>& other);

    bool negative = false;
    std::vector<std::uint64_t> limbs;  // least significant first, no leading zero limb
};
