#include "calc/CalculatorFactory.h"

#include <numeric>
#include <utility>

#include "calc/TEuclideanCalculator.h"
#include "calc/TPearsonCalculator.h"

std::unique_ptr<TCalculator> CreateCalculator(TMeasure measure, TPersonList persons, std::vector<std::int32_t> items)
{
    return CreateCalculator(TCalcOptions{.Measure = measure}, std::move(persons), std::move(items), TMissingCells());
}

std::unique_ptr<TCalculator> CreateCalculator(const TCalcOptions& options, TPersonList persons,
                                              std::vector<std::int32_t> items, const TMissingCells& missing)
{
    const bool pairwise = options.Missing == TMissingRule::Pairwise;
    if (pairwise)
        persons = missing.MarkedAsNaN(std::move(persons), items);
    if (options.Scaling != TItemScaling::None)
        persons = ScaleItems(persons, items, options.Scaling);
    const TMissingAnswers answers{.Pairwise = pairwise, .MinItems = options.MinItems};
    switch (options.Measure) {
    case TMeasure::Tendency:
        return std::make_unique<TPearsonCalculator>(std::move(persons), std::move(items), TSumPath::Fastest, answers,
                                                    options.Store);
    case TMeasure::Value:
        break;
    }
    // z-scores lie on both sides of 0, and their signs tell the sides of
    // the mean apart: the distance takes them as they are.
    const TDistanceOf distanceOf =
        options.Scaling == TItemScaling::ZScore ? TDistanceOf::SignedValues : TDistanceOf::AbsoluteValues;
    return std::make_unique<TEuclideanCalculator>(std::move(persons), std::move(items), TSumPath::Fastest, answers,
                                                  distanceOf, options.Store);
}

TChosenItems ChooseItems(const TDataSet& dataSet, const std::vector<std::int32_t>& items)
{
    for (const std::int32_t item : items) {
        if (item < 0 || static_cast<std::size_t>(item) >= dataSet.ItemCount())
            throw EItemOutOfRange(item, 0, dataSet.ItemCount());
    }
    TChosenItems chosen{dataSet.Persons(items), std::vector<std::int32_t>(items.size()),
                        dataSet.Missing().Columns(items)};
    std::iota(chosen.Items.begin(), chosen.Items.end(), 0);
    return chosen;
}

std::unique_ptr<TCalculator> CreateCalculator(const TCalcOptions& options, const TDataSet& dataSet,
                                              const std::vector<std::int32_t>& items)
{
    TChosenItems chosen = ChooseItems(dataSet, items);
    return CreateCalculator(options, std::move(chosen.Persons), std::move(chosen.Items), chosen.Missing);
}
