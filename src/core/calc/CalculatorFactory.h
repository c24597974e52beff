#pragma once
// Makes the calculator of a measure, for the main window and tavrin-matrix.
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "calc/TCalculator.h"

// "値近似性" (TEuclideanCalculator) and "傾向近似性" (TPearsonCalculator).
enum class TMeasure { Value, Tendency };

// The measure named "value" or "tendency"; none for any other name.
std::optional<TMeasure> MeasureFromName(std::string_view name);

// The calculator of `measure` on its own copies of the persons and items.
// Throws EItemOutOfRange as the calculators do.
std::unique_ptr<TCalculator> CreateCalculator(TMeasure measure, TPersonList persons,
                                              std::vector<std::int32_t> items);
