#include "output/ExactFixedText.h"

#include <cstdint>
#include <cstring>

#include "text/IntegerPowers.h"

namespace {

using u128 = unsigned __int128;

void AppendDecimal(std::string& out, u128 wide)
{
    char digits[40];
    int count = 0;
    for (; (wide >> 64) != 0; wide /= 10)
        digits[count++] = static_cast<char>('0' + static_cast<int>(wide % 10));
    auto value = static_cast<std::uint64_t>(wide);
    do {
        digits[count++] = static_cast<char>('0' + static_cast<int>(value % 10));
        value /= 10;
    } while (value != 0);
    while (count > 0)
        out += digits[--count];
}

}  // namespace

namespace ExactFixedDetail {

TRounding Round(long double value, int decimals)
{
    TRounding rounding;
    if (value == 0)
        return rounding;
    const std::uint64_t scale = IntegerPowers::Pow10(decimals);
    // |value| = mantissa * 2^-shift, shift >= 2, from the 80-bit layout.
    std::uint64_t mantissa = 0;
    std::uint16_t signAndExponent = 0;
    std::memcpy(&mantissa, &value, sizeof mantissa);
    std::memcpy(&signAndExponent, reinterpret_cast<const char*>(&value) + 8, sizeof signAndExponent);
    const int shift = 16383 + 63 - (signAndExponent & 0x7fff);
    // |value| * 10^d = product * 2^-shift; exact below 2^124.
    const u128 product = static_cast<u128>(mantissa) * scale;
    if (shift >= 126)
        return rounding;  // far below the half of the last decimal
    const u128 whole = product >> shift;
    const u128 rest = product - (whole << shift);
    const u128 half = u128{1} << (shift - 1);
    rounding.Whole = whole;
    rounding.Rounded = whole + (rest >= half ? 1 : 0);
    // The exact value lies within one unit of the long double's last place
    // (2^-shift, that is 10^d in units of `product`): when the half
    // whole + 1/2 lies that close, the exact value decides.
    const u128 distance = rest >= half ? rest - half : half - rest;
    rounding.Undecided = distance <= scale;
    return rounding;
}

TBigInt HalfNumerator(u128 whole)
{
    return TBigInt::FromUInt128(2 * whole + 1);
}

TBigInt HalfDenominator(int decimals)
{
    return TBigInt(2) * TBigInt(static_cast<std::int64_t>(IntegerPowers::Pow10(decimals)));
}

void AppendDigits(std::string& out, bool negative, u128 rounded, int decimals, std::string_view separator)
{
    const std::uint64_t scale = IntegerPowers::Pow10(decimals);
    if (negative && rounded != 0)
        out += '-';
    if ((rounded >> 64) != 0) {
        AppendDecimal(out, rounded / scale);
        rounded %= scale;
    } else {
        AppendDecimal(out, static_cast<std::uint64_t>(rounded) / scale);
        rounded = static_cast<std::uint64_t>(rounded) % scale;
    }
    if (decimals > 0) {
        out += separator;
        char digits[40];
        int count = 0;
        auto fraction = static_cast<std::uint64_t>(rounded);
        for (int k = 0; k < decimals; ++k, fraction /= 10)
            digits[count++] = static_cast<char>('0' + static_cast<int>(fraction % 10));
        while (count > 0)
            out += digits[--count];
    }
}

}  // namespace ExactFixedDetail
