#include "output/ExactFixedText.h"

#include <cmath>
#include <cstdint>

#include "text/IntegerPowers.h"

namespace {

using u128 = unsigned __int128;

void AppendDecimal(std::string& out, u128 value)
{
    char digits[40];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + static_cast<int>(value % 10));
        value /= 10;
    } while (value != 0);
    while (count > 0)
        out += digits[--count];
}

}  // namespace

void AppendExactFixed(std::string& out, long double value, int decimals, std::string_view separator,
                      const TCompareAbs& compare)
{
    const std::uint64_t scale = IntegerPowers::Pow10(decimals);
    // N: |value| * 10^decimals rounded, halves away from zero.
    u128 rounded = 0;
    if (value != 0) {
        int exponent = 0;
        const long double fraction = std::frexp(std::fabs(value), &exponent);
        const auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 64));
        const int shift = 64 - exponent;  // |value| = mantissa * 2^-shift, shift >= 2
        // |value| * 10^d = product * 2^-shift; exact below 2^124.
        const u128 product = static_cast<u128>(mantissa) * scale;
        if (shift < 126) {
            const u128 whole = product >> shift;
            const u128 rest = product - (whole << shift);
            const u128 half = u128{1} << (shift - 1);
            rounded = whole + (rest >= half ? 1 : 0);
            // The exact value lies within one unit of the long double's last
            // place (2^-shift, that is 10^d in units of `product`): when the
            // half whole + 1/2 lies that close, the exact value decides.
            const u128 distance = rest >= half ? rest - half : half - rest;
            if (distance <= scale) {
                const TBigInt b = TBigInt::FromUInt128(2 * whole + 1);
                const TBigInt d = TBigInt(2) * TBigInt(static_cast<std::int64_t>(scale));
                rounded = whole + (compare(b, d) >= 0 ? 1 : 0);
            }
        }
    }
    if (value < 0 && rounded != 0)
        out += '-';
    AppendDecimal(out, rounded / scale);
    if (decimals > 0) {
        out += separator;
        std::string fraction;
        AppendDecimal(fraction, rounded % scale);
        out.append(static_cast<std::size_t>(decimals) - fraction.size(), '0');
        out += fraction;
    }
}
