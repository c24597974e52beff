#include "calc/TExactScale.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// 2^26: 4 * (2^26)^2 = 2^54, too large for any m.
constexpr long double LargestMagnitude = 67108864.0L;

}  // namespace

void TExactScale::Add(long double value)
{
    if (failed)
        return;
    // The 80-bit layout: a 64-bit significand with its leading bit shown,
    // then the sign and a 15-bit exponent biased by 16383.
    static_assert(sizeof(long double) >= 10 && std::numeric_limits<long double>::digits == 64);
    std::uint64_t significand = 0;
    std::uint16_t signAndExponent = 0;
    std::memcpy(&significand, &value, 8);
    std::memcpy(&signAndExponent, reinterpret_cast<const char*>(&value) + 8, 2);
    const int exponent = signAndExponent & 0x7fff;
    if (exponent == 0 && significand == 0)
        return;  // a zero of either sign
    if (exponent == 0 || exponent == 0x7fff || (significand >> 63) == 0) {
        failed = true;  // subnormal, infinite, NaN or not a valid encoding
        return;
    }
    // value = +-(significand >> zeros) * 2^power
    const int zeros = std::countr_zero(significand);
    const int power = exponent - 16383 - 63 + zeros;
    const long double magnitude = std::fabs(value);
    if (power < -MaxShift || !(magnitude <= LargestMagnitude)) {
        failed = true;
        return;
    }
    if (-power > shift)
        shift = -power;
    if (magnitude > largest)
        largest = magnitude;
}

std::uint64_t TExactScale::Bound() const
{
    // Exact: largest <= 2^26 and shift <= 60 keep it well inside the range.
    const long double scaled = std::ldexp(largest, shift);
    return scaled <= LargestMagnitude ? static_cast<std::uint64_t>(scaled) : std::uint64_t{1} << 62;
}

std::optional<int> TExactScale::Shift(std::size_t terms) const
{
    if (failed || terms == 0)
        return std::nullopt;
    const unsigned __int128 bound = Bound();
    if (bound > (std::uint64_t{1} << 26))
        return std::nullopt;
    // m * (2A)^2 < 2^53
    if (static_cast<unsigned __int128>(terms) * 4 * bound * bound >= SumLimit)
        return std::nullopt;
    return shift;
}
