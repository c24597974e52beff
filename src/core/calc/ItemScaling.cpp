/*
 * Scales the chosen item columns of a person list. ScaleItems copies each person's values, gathers
 * each distinct non-negative item's non-NaN answers, and builds a transform from them: a z-score
 * with ZScoreOf or a 0-to-1 range with RangeOf. It applies that transform to the same answers,
 * then rebuilds the persons under their original names. Both builders pass the spread through
 * CheckSpread, which throws before any transform is returned.
 */
#include "calc/ItemScaling.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <functional>

#include "calc/EFloatingPointError.h"

namespace {

// Turns x into the scaled value of one item.
using TTransform = std::function<long double(long double)>;

// A spread that the long double cannot hold: too large is an overflow, as
// it is for the measure on unscaled values; too small to tell (no longer a
// normal number) is an underflow, where the item would otherwise silently
// become 0 although its values differ.
void CheckSpread(long double spread)
{
    if (!std::isfinite(spread))
        throw EFloatingPointError(TFloatingPointFault::Overflow);
    // A spread below LDBL_MIN, whether zero or subnormal, throws; the deviation can reach zero
    // here when the squared differences themselves underflow.
    if (spread < LDBL_MIN)
        throw EFloatingPointError(TFloatingPointFault::Underflow);
}

TTransform ZScoreOf(const std::vector<long double>& answers)
{
    const auto [low, high] = std::minmax_element(answers.begin(), answers.end());
    // All answers are equal, which includes a single answer, so the function returns here before
    // any division by a zero spread.
    if (*low == *high)
        return [](long double) { return 0.0L; };
    long double sum = 0;
    for (const long double x : answers)
        sum += x;
    const long double count = static_cast<long double>(answers.size());
    const long double mean = sum / count;
    long double squares = 0;
    for (const long double x : answers)
        squares += (x - mean) * (x - mean);
    // This is the population form: it divides by count, not count - 1. For answers 1 and 3, the
    // mean is 2, squares is 2 and the deviation is 1, so 1 maps to -1 and 3 maps to 1.
    const long double deviation = std::sqrt(squares / count);
    CheckSpread(deviation);
    return [mean, deviation](long double x) { return (x - mean) / deviation; };
}

TTransform RangeOf(const std::vector<long double>& answers)
{
    const auto [low, high] = std::minmax_element(answers.begin(), answers.end());
    const long double min = *low;
    if (*low == *high)
        return [](long double) { return 0.0L; };
    const long double span = *high - *low;
    CheckSpread(span);
    // For answers 2, 4 and 6, min is 2 and span is 4, so 4 maps to 0.5.
    return [min, span](long double x) { return (x - min) / span; };
}

}  // namespace

TPersonList ScaleItems(const TPersonList& persons, const std::vector<std::int32_t>& items, TItemScaling scaling)
{
    if (scaling == TItemScaling::None)
        return persons;
    std::vector<std::vector<long double>> values;
    values.reserve(persons.size());
    for (const TPerson& person : persons)
        values.push_back(person.Values());

    // Removing duplicates keeps an item listed twice from being scaled twice.
    std::vector<std::int32_t> distinct(items);
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    for (const std::int32_t item : distinct) {
        // Negative items are skipped, and a row shorter than the column is left unchanged.
        if (item < 0)
            continue;
        const auto column = static_cast<std::size_t>(item);
        std::vector<long double> answers;
        for (const std::vector<long double>& row : values)
            if (column < row.size() && !std::isnan(row[column]))
                answers.push_back(row[column]);
        if (answers.empty())
            continue;
        // The transform is built from every answer before any row is rewritten; any scaling other
        // than ZScore takes Range.
        const TTransform transform = scaling == TItemScaling::ZScore ? ZScoreOf(answers) : RangeOf(answers);
        for (std::vector<long double>& row : values)
            if (column < row.size() && !std::isnan(row[column]))
                row[column] = transform(row[column]);
    }

    TPersonList scaled;
    scaled.reserve(persons.size());
    for (std::size_t p = 0; p < persons.size(); ++p)
        scaled.emplace_back(persons[p].Name(), std::move(values[p]));
    return scaled;
}
