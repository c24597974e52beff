/*
 * Advises on scaling from a sample of each chosen item's answered, finite values. SpreadOf gives
 * one item's range and population variance. ScalingHintFor first compares the ranges across items.
 * For value similarity it then compares the expected similarity of two random persons as read
 * against their similarity as z-scores.
 */
#include "calc/ScalingHint.h"

#include "data/TDataSet.h"

#include <algorithm>
#include <cmath>

namespace {

struct TItemSpread {
    double Range = 0;
    double Variance = 0;  // population variance
};

TItemSpread SpreadOf(const TDataSet& dataSet, std::size_t item, std::size_t step)
{
    const TMissingCells& missing = dataSet.Missing();
    double low = 0;
    double high = 0;
    double mean = 0;
    double squares = 0;  // Welford's running sum of squared deviations
    std::size_t count = 0;
    // Only every step-th person is read, and an unanswered cell or a non-finite value is skipped.
    for (std::size_t person = 0; person < dataSet.PersonCount(); person += step) {
        if (missing.IsMissing(person, item))
            continue;
        const auto value = static_cast<double>(dataSet.Value(person, item));
        if (!std::isfinite(value))
            continue;
        ++count;
        low = count == 1 ? value : std::min(low, value);
        high = count == 1 ? value : std::max(high, value);
        const double delta = value - mean;
        mean += delta / static_cast<double>(count);
        squares += delta * (value - mean);
    }
    // An item with no usable value gets range 0, which the caller skips.
    if (count == 0)
        return {};
    return {high - low, squares / static_cast<double>(count)};
}

}  // namespace

TScalingHint ScalingHintFor(const TDataSet& dataSet, const std::vector<std::int32_t>& items, TMeasure measure)
{
    const std::size_t persons = dataSet.PersonCount();
    if (persons < 2 || items.empty())
        return TScalingHint::None;
    // With 250,000 persons step is 2, so every other person is read; below 200,000 persons it is
    // 1.
    const std::size_t step = std::max<std::size_t>(1, persons / TScalingHintLimits::SampledPersons);
    double narrowest = 0;
    double widest = 0;
    double variances = 0;
    std::size_t spread = 0;  // items with a range
    for (const std::int32_t item : items) {
        if (item < 0 || static_cast<std::size_t>(item) >= dataSet.ItemCount())
            continue;
        const TItemSpread s = SpreadOf(dataSet, static_cast<std::size_t>(item), step);
        // An item with one value throughout has range 0 and counts neither for the ranges nor for
        // the variances.
        if (!(s.Range > 0))
            continue;
        narrowest = spread == 0 ? s.Range : std::min(narrowest, s.Range);
        widest = spread == 0 ? s.Range : std::max(widest, s.Range);
        variances += s.Variance;
        ++spread;
    }
    if (spread == 0)
        return TScalingHint::None;
    // Ranges of 1 and 15 give 15 > 10 × 1, so the hint is RangesDiffer; a single item can never
    // differ.
    if (spread >= 2 && widest > TScalingHintLimits::RangeRatio * narrowest)
        return TScalingHint::RangesDiffer;
    if (measure == TMeasure::Value) {
        // Two persons drawn at random lie sqrt(2 * the sum of the
        // variances) apart on average (root mean square); with z-scores
        // every variance is 1.
        const double asRead = 1.0 / (1.0 + std::sqrt(2.0 * variances));
        // Variances summing to 50 over two items give asRead = 1/11 ≈ 0.091, which is below 0.1,
        // and asZ = 1/3 ≥ 0.18, so the hint is ValueNearZero.
        const double asZ = 1.0 / (1.0 + std::sqrt(2.0 * static_cast<double>(spread)));
        if (asRead < TScalingHintLimits::CrowdedSimilarity && asZ >= 2.0 * asRead)
            return TScalingHint::ValueNearZero;
    }
    return TScalingHint::None;
}
