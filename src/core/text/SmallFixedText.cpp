#include "text/SmallFixedText.h"

#include "text/IntegerPowers.h"

#include <cstdint>
#include <cstring>
#include <limits>

// Why the short way gives AppendFixed's text.
//
// AppendFixed shows R(x) = round(D18(x) * 10^n) / 10^n for x = |value| at n
// decimals, where D18 rounds to 18 significant digits and both roundings
// take halves away from zero (D18 exactly, see ToDecimal18). Here n <= 10
// and x < 2. Let k0 = floor(x * 10^n), f = x * 10^n - k0 and h the half
// (k0 + 1/2) * 10^-n.
//
// Both k0 * 10^-n and (k0 + 1) * 10^-n and h have at most 11 decimals and
// are below 10, so they have at most 12 significant digits: D18 leaves them
// as they are. D18 is monotonic. So
// - if f >= 1/2, h <= x < (k0 + 1) 10^-n gives h <= D18(x) <= (k0 + 1) 10^-n,
//   and AppendFixed rounds up to k0 + 1, as the exact rounding does;
// - if f < 1/2, k0 10^-n <= D18(x) <= h, and D18(x) reaches h only when x is
//   within half an 18-digit step of h. Below h (which is no power of ten: 5
//   times an odd number over a power of ten) that step is at most 10^-17,
//   as h < 10; so for x < h - 10^-17 / 2, that is for
//   1/2 - f > 10^(n-17) / 2, AppendFixed gives k0, as the exact rounding
//   does. Closer to h it may give k0 + 1: those values take the general
//   path.
//
// x = m * 2^-s with the 64-bit mantissa m, and x * 10^n = m * 5^n * 2^-(s-n):
// the integer t = m * 5^n (< 2^88) shifted right by s - n gives k0, its
// low s - n bits give f exactly. The band 1/2 - f <= 10^(n-17) / 2 is
// widened to 1/2 - f <= 2^(-1-L), L the largest with 2^L <= 10^(17-n),
// which keeps the test to one shift and one comparison.

namespace {

using u128 = unsigned __int128;

using IntegerPowers::Pow10;
using IntegerPowers::Pow5;

// The largest L with 2^L <= 10^(17-n).
constexpr int BandBits(int n)
{
    const std::uint64_t limit = Pow10(17 - n);
    int bits = 0;
    while ((std::uint64_t{1} << (bits + 1)) <= limit)
        ++bits;
    return bits;
}

struct TTables {
    std::uint64_t pow10[kSmallFixedMaxDecimals + 1];
    std::uint64_t pow5[kSmallFixedMaxDecimals + 1];
    int bandBits[kSmallFixedMaxDecimals + 1];
};

constexpr TTables MakeTables()
{
    TTables t{};
    for (int n = 0; n <= kSmallFixedMaxDecimals; ++n) {
        t.pow10[n] = Pow10(n);
        t.pow5[n] = Pow5(n);
        t.bandBits[n] = BandBits(n);
    }
    return t;
}

constexpr TTables kTables = MakeTables();

// "00" .. "99".
constexpr struct TDigitPairs {
    char text[200];
    constexpr TDigitPairs() : text()
    {
        for (int i = 0; i < 100; ++i) {
            text[2 * i] = static_cast<char>('0' + i / 10);
            text[2 * i + 1] = static_cast<char>('0' + i % 10);
        }
    }
} kDigitPairs;

// `count` digits of `value` (< 10^count), leading zeros included, ending at `end`.
void WriteDigits(char* end, std::uint64_t value, int count)
{
    for (; count >= 2; count -= 2) {
        end -= 2;
        std::memcpy(end, kDigitPairs.text + 2 * (value % 100), 2);
        value /= 100;
    }
    if (count == 1)
        end[-1] = static_cast<char>('0' + value);
}

constexpr int kExponentBias = 16383;

}  // namespace

char* WriteSmallFixed(char* out, const long double& value, int decimals, std::string_view separator)
{
    static_assert(std::numeric_limits<long double>::digits == 64, "x87 extended long double expected");
    if (decimals < 0 || decimals > kSmallFixedMaxDecimals)
        return nullptr;
    std::uint64_t mantissa = 0;
    std::uint16_t signExponent = 0;
    std::memcpy(&mantissa, &value, 8);
    std::memcpy(&signExponent, reinterpret_cast<const char*>(&value) + 8, 2);
    const bool negative = (signExponent & 0x8000) != 0;
    const int biased = signExponent & 0x7FFF;
    // |value| >= 2, infinities and NaNs; and encodings without the integer
    // bit that no arithmetic makes, which the general path judges itself.
    if (biased > kExponentBias || (biased != 0 && (mantissa >> 63) == 0))
        return nullptr;

    const int n = decimals;
    // x * 10^n = t * 2^-shift; shift >= 63 - 10.
    const int shift = kExponentBias + 63 - biased - n;
    std::uint64_t k = 0;  // x * 10^n rounded
    if (shift < 127) {
        const u128 t = static_cast<u128>(mantissa) * kTables.pow5[n];
        const u128 half = u128{1} << (shift - 1);
        const u128 rest = t & ((half << 1) - 1);
        k = static_cast<std::uint64_t>(t >> shift);
        if (rest >= half)
            ++k;
        else if (half - rest <= (half >> kTables.bandBits[n]))
            return nullptr;
    }
    // else x * 10^n < 2^-39: far below the half, k stays 0.

    if (negative && k != 0)
        *out++ = '-';
    // The integer part is 0, 1 or 2.
    const std::uint64_t unit = kTables.pow10[n];
    const unsigned integer = (k >= unit) + (k >= 2 * unit);
    *out++ = static_cast<char>('0' + integer);
    if (n > 0) {
        std::memcpy(out, separator.data(), separator.size());
        out += separator.size();
        WriteDigits(out + n, k - integer * unit, n);
        out += n;
    }
    return out;
}
