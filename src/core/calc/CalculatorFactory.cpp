#include "calc/CalculatorFactory.h"

#include <utility>

#include "calc/TEuclideanCalculator.h"
#include "calc/TPearsonCalculator.h"

std::optional<TMeasure> MeasureFromName(std::string_view name)
{
    if (name == "value")
        return TMeasure::Value;
    if (name == "tendency")
        return TMeasure::Tendency;
    return std::nullopt;
}

std::unique_ptr<TCalculator> CreateCalculator(TMeasure measure, TPersonList persons,
                                              std::vector<std::int32_t> items)
{
    switch (measure) {
    case TMeasure::Tendency:
        return std::make_unique<TPearsonCalculator>(std::move(persons), std::move(items));
    case TMeasure::Value:
        break;
    }
    return std::make_unique<TEuclideanCalculator>(std::move(persons), std::move(items));
}
