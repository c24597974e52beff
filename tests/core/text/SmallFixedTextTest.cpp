#include "text/SmallFixedText.h"
#include "text/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using u128 = unsigned __int128;

// The text of the general path: the 18-digit reduction, then the decimals.
std::string General(long double value, int decimals, char separator = '.')
{
    std::string out;
    NumberTextDetail::AppendFixedDecimal(out, NumberTextDetail::ToDecimal18(value), decimals, separator);
    return out;
}

// The short way's text, or "-" when it declines.
std::string Short(long double value, int decimals, std::string_view separator = ".")
{
    char text[SmallFixedMaxBytes(kSmallFixedMaxDecimals, 4)];
    const char* end = WriteSmallFixed(text, value, decimals, separator);
    return end ? std::string(text, static_cast<std::size_t>(end - text)) : std::string("-");
}

std::string Hex(long double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%La", value);
    return text;
}

// The text of the integer v / 10^29, for strtold.
std::string Scaled29(u128 v)
{
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
        v /= 10;
    } while (v != 0);
    return digits + "e-29";
}

u128 Pow10(int n)
{
    u128 r = 1;
    while (n-- > 0)
        r *= 10;
    return r;
}

int DigitCount(u128 v)
{
    int count = 0;
    for (; v != 0; v /= 10)
        ++count;
    return count;
}

// Values around the half (k + 1/2) * 10^-n: the nearest long double to the
// half itself and to the point half an 18-digit step below it, where the
// 18-digit reduction starts to reach the half, with their neighbours a few
// steps either way, both signs.
std::vector<long double> NearHalf(std::uint64_t k, int n)
{
    const u128 half = static_cast<u128>(2 * k + 1) * 5 * Pow10(28 - n);  // times 10^29
    // half lies in [10^j, 10^(j+1)) with j = digits - 30; its 18-digit step is 10^(j-17).
    const int j = DigitCount(half) - 30;
    const u128 halfStep = 5 * Pow10(j - 18 + 29);
    std::vector<long double> values;
    for (const u128 centre : {half, half - halfStep}) {
        const long double seed = std::strtold(Scaled29(centre).c_str(), nullptr);
        long double down = seed, up = seed;
        for (int s = 0; s < 4; ++s) {
            down = std::nextafter(down, 0.0L);
            up = std::nextafter(up, 10.0L);
        }
        for (long double v = down; v <= up; v = std::nextafter(v, 10.0L)) {
            values.push_back(v);
            values.push_back(-v);
        }
    }
    return values;
}

TEST(SmallFixedText, EqualsTheGeneralPathNextToEveryKindOfHalf)
{
    std::mt19937_64 random(12);
    int declined = 0, checked = 0;
    for (int n = 0; n <= kSmallFixedMaxDecimals; ++n) {
        const std::uint64_t unit = static_cast<std::uint64_t>(Pow10(n));
        std::vector<std::uint64_t> ks = {0, 1, unit / 2, unit - 1, unit, 2 * unit - 1};
        std::uniform_int_distribution<std::uint64_t> anyK(0, 2 * unit - 1);
        for (int r = 0; r < 40; ++r)
            ks.push_back(anyK(random));
        for (const std::uint64_t k : ks) {
            for (const long double v : NearHalf(k, n)) {
                const std::string expected = General(v, n);
                const std::string got = Short(v, n);
                ++checked;
                if (got == "-") {
                    ++declined;
                    // The general path it leaves the value to: AppendFixed.
                    std::string viaAppend;
                    AppendFixed(viaAppend, v, n, '.');
                    EXPECT_EQ(viaAppend, expected) << Hex(v) << " at " << n;
                } else {
                    EXPECT_EQ(got, expected) << Hex(v) << " at " << n;
                }
            }
        }
    }
    // It declines values just below a half, where the reduction may reach
    // it, and takes those at or above it.
    EXPECT_GT(declined, 0);
    EXPECT_LT(declined, checked);
}

TEST(SmallFixedText, EqualsTheGeneralPathOnRandomValues)
{
    std::mt19937_64 random(7);
    std::uniform_int_distribution<std::uint64_t> bits;
    std::uniform_int_distribution<int> exponent(-80, 0);
    int declined = 0;
    const int count = 400000;
    for (int i = 0; i < count; ++i) {
        // Every mantissa bit random, |v| in [2^-81, 2).
        const long double magnitude =
            std::ldexp(static_cast<long double>(bits(random) | (1ull << 63)), exponent(random) - 63);
        const long double v = (bits(random) & 1) ? -magnitude : magnitude;
        const int n = static_cast<int>(i % (kSmallFixedMaxDecimals + 1));
        const std::string got = Short(v, n);
        if (got == "-")
            ++declined;
        else
            ASSERT_EQ(got, General(v, n)) << Hex(v) << " at " << n;
    }
    EXPECT_LE(declined, 2);  // about 10^-7 of values at 10 decimals, fewer at less
}

TEST(SmallFixedText, EdgesAndSeparators)
{
    struct Case {
        long double value;
        int decimals;
        std::string_view separator;
        std::string text;  // "-": left to the general path
    };
    const Case cases[] = {
        {0.0L, 2, ".", "0.00"},
        {-0.0L, 2, ".", "0.00"},
        {-0.004L, 2, ".", "0.00"},  // a zero result has no sign
        {-0.005L, 2, ".", "-"},  // just below the half, and its 18 digits are the half
        {-0.00500000001L, 2, ".", "-0.01"},
        {0.125L, 2, ".", "0.13"},  // an exact half
        {1.0L, 0, ".", "1"},
        {-1.0L, 10, ".", "-1.0000000000"},
        {0.5L, 0, ".", "1"},
        {1.5L, 0, ".", "2"},
        {1.9999999999999L, 3, ".", "2.000"},
        {0.25L, 1, ",", "0,3"},
        {0.125L, 2, "\x81\x43",
         "0\x81\x43"
         "13"},  // a two-byte separator
        {std::nextafter(2.0L, 0.0L), 10, ".", "2.0000000000"},
        {2.0L, 2, ".", "-"},
        {-3.5L, 2, ".", "-"},
        {1e300L, 2, ".", "-"},
        {INFINITY, 2, ".", "-"},
        {NAN, 2, ".", "-"},
        {0.5L, 11, ".", "-"},
        {0.5L, -1, ".", "-"},
        {1e-4940L, 10, ".", "0.0000000000"},  // a denormal
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Short(c.value, c.decimals, c.separator), c.text) << Hex(c.value) << " at " << c.decimals;
        if (c.text != "-" && c.separator.size() == 1) {
            EXPECT_EQ(c.text, General(c.value, c.decimals, c.separator[0])) << Hex(c.value);
        }
    }
}

}  // namespace
