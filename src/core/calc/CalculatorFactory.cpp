/*
 * Builds the calculator for a set of options along one of two paths. Extended arithmetic prepares
 * the persons (pairwise gaps marked as NaN, then items scaled), and CreatePreparedCalculator picks
 * the Pearson or Euclidean calculator. Exact arithmetic goes through CreateExactCalculator, which
 * also turns the cells into TExactInputs. ChooseItems cuts a data set down to the chosen items,
 * renumbered from 0, and the data-set overload chains it with the rest.
 */
#include "calc/CalculatorFactory.h"

#include <numeric>
#include <utility>

#include "calc/EExactInput.h"
#include "calc/TEuclideanCalculator.h"
#include "calc/TExactEuclideanCalculator.h"
#include "calc/TExactPearsonCalculator.h"
#include "calc/TPearsonCalculator.h"

namespace {

// Mirrors PreparePersons and CreatePreparedCalculator for exact arithmetic: gaps are marked before
// scaling, in the same order, and the inputs then go with the persons into the exact calculator.
std::unique_ptr<TCalculator> CreateExactCalculator(const TCalcOptions& options, TPersonList persons,
                                                   std::vector<std::int32_t> items, const TMissingCells& missing,
                                                   const std::vector<TDecimalCell>* decimals)
{
    const bool pairwise = options.Missing == TMissingRule::Pairwise;
    if (pairwise)
        persons = missing.MarkedAsNaN(std::move(persons), items);
    TExactInputs inputs;
    // Once scaled, the values no longer match the decimals that were read, so decimals are used
    // only for unscaled items.
    if (options.Scaling != TItemScaling::None) {
        persons = ScaleItems(persons, items, options.Scaling);
        inputs = TExactInputs::FromValues(persons, items);
    } else if (decimals != nullptr) {
        std::vector<bool> gaps;
        // A person-by-item grid of gaps, with row p starting at p * items.size(); e.g. with 3
        // items, person 2's second item is at index 7. Without Pairwise it is passed empty.
        if (pairwise) {
            gaps.assign(persons.size() * items.size(), false);
            for (std::size_t p = 0; p < persons.size(); ++p)
                for (std::size_t k = 0; k < items.size(); ++k)
                    gaps[p * items.size() + k] = missing.IsMissing(p, static_cast<std::size_t>(items[k]));
        }
        inputs = TExactInputs::FromDecimals(persons.size(), items.size(), *decimals, gaps, items);
    } else {
        inputs = TExactInputs::FromValues(persons, items);
    }
    const TMissingAnswers answers{.Pairwise = pairwise, .MinItems = options.MinItems};
    if (options.Measure == TMeasure::Tendency)
        return std::make_unique<TExactPearsonCalculator>(std::move(persons), std::move(items), std::move(inputs),
                                                         answers, options.Store);
    const TDistanceOf distanceOf =
        options.Scaling == TItemScaling::ZScore ? TDistanceOf::SignedValues : TDistanceOf::AbsoluteValues;
    return std::make_unique<TExactEuclideanCalculator>(std::move(persons), std::move(items), std::move(inputs), answers,
                                                       distanceOf, options.Store);
}

}  // namespace

std::unique_ptr<TCalculator> CreateCalculator(TMeasure measure, TPersonList persons, std::vector<std::int32_t> items)
{
    return CreateCalculator(TCalcOptions{.Measure = measure}, std::move(persons), std::move(items), TMissingCells());
}

std::unique_ptr<TCalculator> CreateCalculator(const TCalcOptions& options, TPersonList persons,
                                              std::vector<std::int32_t> items, const TMissingCells& missing,
                                              const std::vector<TDecimalCell>* decimals)
{
    if (options.Arithmetic == TArithmetic::Exact)
        return CreateExactCalculator(options, std::move(persons), std::move(items), missing, decimals);
    // The extended path here always takes TSumPath::Fastest; a split calculation passes the path
    // that SumPathFor found over all persons instead.
    persons = PreparePersons(options, std::move(persons), items, missing);
    return CreatePreparedCalculator(options, std::move(persons), std::move(items), TSumPath::Fastest);
}

TPersonList PreparePersons(const TCalcOptions& options, TPersonList persons, const std::vector<std::int32_t>& items,
                           const TMissingCells& missing)
{
    if (options.Missing == TMissingRule::Pairwise)
        persons = missing.MarkedAsNaN(std::move(persons), items);
    if (options.Scaling != TItemScaling::None)
        persons = ScaleItems(persons, items, options.Scaling);
    return persons;
}

TSumPath SumPathFor(const TCalcOptions& options, const TPersonList& prepared, const std::vector<std::int32_t>& items)
{
    // Allows is told whether gaps are in play, since under Pairwise the prepared persons hold NaN
    // cells; when it refuses, the sums take Loops.
    return TExactSums::Allows(prepared, items, options.Missing == TMissingRule::Pairwise) ? TSumPath::Fastest
                                                                                          : TSumPath::Loops;
}

std::unique_ptr<TCalculator> CreatePreparedCalculator(const TCalcOptions& options, TPersonList persons,
                                                      std::vector<std::int32_t> items, TSumPath path)
{
    const bool pairwise = options.Missing == TMissingRule::Pairwise;
    const TMissingAnswers answers{.Pairwise = pairwise, .MinItems = options.MinItems};
    // Tendency returns here; Value leaves the switch and gets the Euclidean calculator below.
    switch (options.Measure) {
    case TMeasure::Tendency:
        return std::make_unique<TPearsonCalculator>(std::move(persons), std::move(items), path, answers, options.Store);
    case TMeasure::Value:
        break;
    }
    // z-scores lie on both sides of 0, and their signs tell the sides of
    // the mean apart: the distance takes them as they are.
    const TDistanceOf distanceOf =
        options.Scaling == TItemScaling::ZScore ? TDistanceOf::SignedValues : TDistanceOf::AbsoluteValues;
    return std::make_unique<TEuclideanCalculator>(std::move(persons), std::move(items), path, answers, distanceOf,
                                                  options.Store);
}

TChosenItems ChooseItems(const TDataSet& dataSet, const std::vector<std::int32_t>& items, bool decimals)
{
    for (const std::int32_t item : items) {
        // Every item is checked before anything is copied; the error reuses EItemOutOfRange, with
        // person 0 and the column count as the value count.
        if (item < 0 || static_cast<std::size_t>(item) >= dataSet.ItemCount())
            throw EItemOutOfRange(item, 0, dataSet.ItemCount());
    }
    TChosenItems chosen{
        dataSet.Persons(items), std::vector<std::int32_t>(items.size()), dataSet.Missing().Columns(items), {}};
    // Persons(items) keeps only the chosen columns, so the items become 0..n-1; e.g. items {4, 7}
    // become {0, 1}.
    std::iota(chosen.Items.begin(), chosen.Items.end(), 0);
    if (decimals) {
        chosen.Decimals = dataSet.Decimals(items);
        // Cells lie person by person, n = items.size() to a person, so cell c belongs to person c
        // / n and item items[c % n]; e.g. n = 2, c = 5 gives person 2 and items[1]. The error
        // names the data set's column.
        for (std::size_t c = 0; c < chosen.Decimals.size(); ++c) {
            if (!chosen.Decimals[c].Exact)
                throw EExactInput(EExactInput::TKind::NotDecimal, c / items.size(),
                                  static_cast<std::size_t>(items[c % items.size()]));
        }
    }
    return chosen;
}

std::unique_ptr<TCalculator> CreateCalculator(const TCalcOptions& options, const TDataSet& dataSet,
                                              const std::vector<std::int32_t>& items)
{
    const bool exact = options.Arithmetic == TArithmetic::Exact;
    // Decimals are only read and checked for exact arithmetic; otherwise a null pointer is passed.
    TChosenItems chosen = ChooseItems(dataSet, items, exact);
    return CreateCalculator(options, std::move(chosen.Persons), std::move(chosen.Items), chosen.Missing,
                            exact ? &chosen.Decimals : nullptr);
}
