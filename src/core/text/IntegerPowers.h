#pragma once
// Powers of ten and five as 64-bit integers, for the exact number texts.
#include <cstdint>

namespace IntegerPowers {

// 10^n for 0 <= n <= 19.
constexpr std::uint64_t Pow10(int n)
{
    std::uint64_t r = 1;
    for (int i = 0; i < n; ++i)
        r *= 10;
    return r;
}

// 5^n for 0 <= n <= 27.
constexpr std::uint64_t Pow5(int n)
{
    std::uint64_t r = 1;
    for (int i = 0; i < n; ++i)
        r *= 5;
    return r;
}

}  // namespace IntegerPowers
