/*
 * Builds the measure base first, then a matrix sized to its persons, then the runner bound to
 * both.
 */
#include "calc/TCalculator.h"

#include <utility>

TCalculator::TCalculator(TPersonList persons, std::vector<std::int32_t> items, TPairStore store)
    : TPairMeasure(std::move(persons), std::move(items)),
      matrix(static_cast<std::uint32_t>(GetPersons().size()), store),
      runner(*this, matrix)
{
}

TCalculator::~TCalculator() = default;
