#pragma once
// Whether the chosen items call for scaling before a calculation without it:
// the advice under the main window's "項目の標準化". It only advises; the
// calculation's settings stay as the user chose them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "calc/TCalcOptions.h"

class TDataSet;

enum class TScalingHint {
    None,
    // The items' ranges differ by more than RangeRatio times: the widest
    // item decides the value similarity, and tendency compares units.
    RangesDiffer,
    // Value similarity would crowd near 0: two persons picked at random lie
    // so far apart that their similarity is below CrowdedSimilarity, and
    // z-scores would at least double it.
    ValueNearZero,
};

struct TScalingHintLimits {
    static constexpr double RangeRatio = 10.0;
    static constexpr double CrowdedSimilarity = 0.1;
    // At most this many persons, evenly spread over the table, are looked
    // at, so that the advice costs little on a table of millions of rows.
    static constexpr std::size_t SampledPersons = 100'000;
};

// The advice for the given items (positions among the data set's items,
// each below ItemCount()) and measure, for a calculation that does not
// scale. Cells without an answer take no part; an item with one value
// throughout has no range and counts for neither.
TScalingHint ScalingHintFor(const TDataSet& dataSet, const std::vector<std::int32_t>& items, TMeasure measure);
