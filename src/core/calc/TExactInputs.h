#pragma once
// The values of a calculation in exact arithmetic: each value is an integer
// X over one common denominator U for all of them, U = 10^Power for the
// decimals of a table, U = 2^Power for values that are binary fractions
// (long doubles, such as the scaled items). The integers are 64-bit where
// they all fit, big integers otherwise.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "calc/TBigInt.h"
#include "calc/TPerson.h"
#include "data/TValueTable.h"
#include "sys/WideBytes.h"

class TExactInputs {
public:
    TExactInputs() = default;

    // persons x items cells, person by person; `missing` (empty, or one flag
    // a cell) marks the cells that take no part. `items[k]` names item k in
    // an EExactInput for a cell that is not exact.
    static TExactInputs FromDecimals(std::size_t persons, std::size_t items, const std::vector<TDecimalCell>& cells,
                                     const std::vector<bool>& missing, const std::vector<std::int32_t>& itemNames);
    // The values of the persons at the items, each taken exactly as the
    // binary fraction it is; a NaN is a missing cell. Throws EExactInput
    // for an infinity.
    static TExactInputs FromValues(const TPersonList& persons, const std::vector<std::int32_t>& items);

    // What the inputs of `persons` persons over `items` items take at the
    // most while they are made and held (64-bit integers): from decimals,
    // the decimals they are read from too (with a row of them as the table
    // reads them); from values, the parts each value is taken apart into.
    // Big integers (integers beyond 2^62) take more than this.
    static std::uint64_t BytesFor(std::uint64_t persons, std::uint64_t items, bool fromDecimals)
    {
        const TWideBytes cells = TWideBytes{persons} * items;
        // The missing cells' flags: the caller's and the copy kept.
        const TWideBytes flags = 2 * ((cells + 63) / 64 * sizeof(std::uint64_t));
        if (fromDecimals)
            return SaturatedBytes((cells + items) * sizeof(TDecimalCell) + cells * sizeof(std::int64_t) + flags);
        // Odd part, exponent and sign of each value, then its integer.
        return SaturatedBytes(cells * (sizeof(std::uint64_t) + sizeof(int) + sizeof(std::int64_t)) + flags +
                              (cells + 63) / 64 * sizeof(std::uint64_t));
    }

    std::size_t Persons() const { return persons; }
    std::size_t Items() const { return items; }
    // Whether the integers are big integers (Big) rather than 64-bit (At).
    bool IsWide() const { return wide; }
    std::int64_t At(std::size_t person, std::size_t item) const { return narrow[person * items + item]; }
    // The 64-bit integers, person by person (0 where missing), handed over:
    // At reads none after.
    std::vector<std::int64_t> TakeNarrow() { return std::move(narrow); }
    const TBigInt& Big(std::size_t person, std::size_t item) const { return big[person * items + item]; }
    bool IsMissing(std::size_t person, std::size_t item) const
    {
        return !missing.empty() && missing[person * items + item];
    }
    bool AnyMissing() const { return !missing.empty(); }

    // U = 10^Power or 2^Power.
    bool IsDecimal() const { return decimal; }
    unsigned Power() const { return power; }
    // U^2, and U as a long double (rounded).
    TBigInt DenominatorSquared() const;
    long double Denominator() const;

private:
    std::size_t persons = 0;
    std::size_t items = 0;
    bool wide = false;
    std::vector<std::int64_t> narrow;
    std::vector<TBigInt> big;
    std::vector<bool> missing;
    bool decimal = true;
    unsigned power = 0;
};
