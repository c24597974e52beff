/*
 * Turns a calculation's values into integers over one common denominator. FromDecimals scales
 * every present decimal cell to the most decimals any cell has (U = 10^power). FromValues splits
 * each long double into an odd integer and a power of two and shifts all of them to the lowest
 * exponent (U = 2^power). Both fill 64-bit integers until one falls outside the narrow range, then
 * redo every cell as a big integer.
 */
#include "calc/TExactInputs.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "calc/EExactInput.h"

namespace {

// Integers below this in magnitude keep their differences within 64 bits.
constexpr __int128 NarrowLimit = __int128{1} << 62;

__int128 Pow10(unsigned e)
{
    __int128 p = 1;
    for (unsigned k = 0; k < e; ++k)
        p *= 10;
    return p;
}

}  // namespace

TExactInputs TExactInputs::FromDecimals(std::size_t personCount, std::size_t itemCount,
                                        const std::vector<TDecimalCell>& cells, const std::vector<bool>& missing,
                                        const std::vector<std::int32_t>& itemNames)
{
    TExactInputs inputs;
    inputs.persons = personCount;
    inputs.items = itemCount;
    inputs.decimal = true;
    // Flags are kept only if some cell is missing, so IsMissing stays a quick false otherwise.
    if (std::find(missing.begin(), missing.end(), true) != missing.end())
        inputs.missing = missing;
    // The most decimals of any present cell; missing cells neither count here nor need to be
    // exact.
    unsigned decimals = 0;
    for (std::size_t c = 0; c < cells.size(); ++c) {
        if (inputs.IsMissing(c / itemCount, c % itemCount))
            continue;
        if (!cells[c].Exact) {
            const std::size_t k = c % itemCount;
            throw EExactInput(EExactInput::TKind::NotDecimal, c / itemCount,
                              k < itemNames.size() ? static_cast<std::size_t>(itemNames[k]) : k);
        }
        decimals = std::max<unsigned>(decimals, cells[c].Decimals);
    }
    inputs.power = decimals;
    inputs.narrow.assign(cells.size(), 0);
    // The loop stops at the first cell out of range; the big pass below redoes every cell.
    for (std::size_t c = 0; c < cells.size() && !inputs.wide; ++c) {
        if (inputs.IsMissing(c / itemCount, c % itemCount))
            continue;
        // Each cell is scaled to the common decimals: 1.5 (digits 15, one decimal) with three
        // decimals overall becomes 15 * 100 = 1500 over U = 1000.
        const __int128 x = static_cast<__int128>(cells[c].Digits) * Pow10(decimals - cells[c].Decimals);
        if (x >= NarrowLimit || x <= -NarrowLimit)
            inputs.wide = true;
        else
            inputs.narrow[c] = static_cast<std::int64_t>(x);
    }
    if (inputs.wide) {
        inputs.narrow.clear();
        inputs.big.assign(cells.size(), TBigInt());
        for (std::size_t c = 0; c < cells.size(); ++c) {
            if (!inputs.IsMissing(c / itemCount, c % itemCount))
                inputs.big[c] = TBigInt(cells[c].Digits) * TBigInt::Pow10(decimals - cells[c].Decimals);
        }
    }
    return inputs;
}

TExactInputs TExactInputs::FromValues(const TPersonList& personList, const std::vector<std::int32_t>& itemList)
{
    TExactInputs inputs;
    inputs.persons = personList.size();
    inputs.items = itemList.size();
    inputs.decimal = false;
    const std::size_t cellCount = inputs.persons * inputs.items;
    // Each value as +-odd * 2^exponent.
    std::vector<std::uint64_t> odd(cellCount, 0);
    std::vector<int> exponents(cellCount, 0);
    std::vector<bool> negative(cellCount, false);
    // Starts at 0, so power is never negative: integers alone give U = 1.
    int lowest = 0;
    for (std::size_t p = 0; p < inputs.persons; ++p) {
        for (std::size_t k = 0; k < inputs.items; ++k) {
            const long double v = personList[p].Values()[static_cast<std::size_t>(itemList[k])];
            const std::size_t c = p * inputs.items + k;
            if (std::isnan(v)) {
                if (inputs.missing.empty())
                    inputs.missing.assign(cellCount, false);
                inputs.missing[c] = true;
                continue;
            }
            if (std::isinf(v))
                throw EExactInput(EExactInput::TKind::NotFinite, p, static_cast<std::size_t>(itemList[k]));
            // A zero keeps odd part 0 and takes no part in the lowest exponent.
            if (v == 0)
                continue;
            int e = 0;
            // frexp gives v = fraction * 2^e with fraction in [0.5, 1). E.g. 0.75 gives m = 3 *
            // 2^62, 62 trailing zeros, odd part 3 and exponent 0 - 64 + 62 = -2.
            const long double fraction = std::frexp(std::fabs(v), &e);
            auto m = static_cast<std::uint64_t>(std::ldexp(fraction, 64));
            const int zeros = std::countr_zero(m);
            m >>= zeros;
            odd[c] = m;
            exponents[c] = e - 64 + zeros;
            negative[c] = v < 0;
            lowest = std::min(lowest, exponents[c]);
        }
    }
    inputs.power = static_cast<unsigned>(-lowest);
    inputs.narrow.assign(cellCount, 0);
    for (std::size_t c = 0; c < cellCount && !inputs.wide; ++c) {
        if (odd[c] == 0)
            continue;
        // E.g. 0.75 (3, -2) and 2 (1, 1) with lowest -2: shifts 0 and 3 give 3 and 8 over U = 4.
        const int shift = exponents[c] - lowest;
        // A bit width above 61 puts the integer at or beyond 2^61, so all inputs turn wide.
        if (static_cast<int>(std::bit_width(odd[c])) + shift > 61) {
            inputs.wide = true;
            break;
        }
        const auto x = static_cast<std::int64_t>(odd[c] << shift);
        inputs.narrow[c] = negative[c] ? -x : x;
    }
    if (inputs.wide) {
        inputs.narrow.clear();
        inputs.big.assign(cellCount, TBigInt());
        for (std::size_t c = 0; c < cellCount; ++c) {
            if (odd[c] == 0)
                continue;
            // Halved, then doubled, so the 64-bit odd part enters TBigInt through a signed int64
            // without its top bit.
            const TBigInt x = TBigInt(static_cast<std::int64_t>(odd[c] >> 1)) * TBigInt(2) + TBigInt(odd[c] & 1);
            const TBigInt shifted = x << static_cast<unsigned>(exponents[c] - lowest);
            inputs.big[c] = negative[c] ? -shifted : shifted;
        }
    }
    return inputs;
}

TBigInt TExactInputs::DenominatorSquared() const
{
    // 10^(2 power) or 2^(2 power), exact where Denominator is rounded.
    return decimal ? TBigInt::Pow10(2 * power) : TBigInt::Pow2(2 * power);
}

long double TExactInputs::Denominator() const
{
    return decimal ? std::pow(10.0L, static_cast<long double>(power)) : std::ldexp(1.0L, static_cast<int>(power));
}
