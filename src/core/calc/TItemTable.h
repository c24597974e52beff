#pragma once
// The values of the selected items, person by person, laid out contiguously
// for the pair loops: row p holds person p's values at Items, in list order.
//
// Loading an 80-bit value from memory is slow, so each value is kept, where
// possible, as two doubles whose extended sum is exactly the value: hi is
// the value rounded to double and lo the (exact) rest. When some value does
// not split that way (beyond double's range, too tiny, not finite) every
// value is kept as it is. A NaN (a missing answer) is kept as NaN either way.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "calc/TPerson.h"
#include "sys/WideBytes.h"

struct THiLo {
    double Hi;
    double Lo;
};

class TItemTable {
public:
    // Every item index must be a position in every person's values (the
    // calculator checks them). With `absolute`, the absolute values are kept
    // (the same as TCalculator::Abs, which is exact).
    TItemTable(const TPersonList& persons, const std::vector<std::int32_t>& items, bool absolute);

    // What the table of `persons` persons over `items` items takes, in
    // either layout.
    static std::uint64_t BytesFor(std::uint64_t persons, std::uint64_t items)
    {
        static_assert(sizeof(THiLo) == sizeof(long double));
        return SaturatedBytes(TWideBytes{persons} * items * sizeof(THiLo));
    }

    bool IsSplit() const { return split; }
    std::size_t Width() const { return width; }

    const THiLo* SplitRow(std::size_t person) const { return hiLo.data() + person * width; }
    const long double* WideRow(std::size_t person) const { return wide.data() + person * width; }

private:
    std::size_t width = 0;
    bool split = true;
    std::vector<THiLo> hiLo;
    std::vector<long double> wide;
};
