#pragma once
// Makes the calculator of a measure, for the main window and tavrin-matrix.
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "calc/TCalculator.h"
#include "data/ItemScaling.h"
#include "data/TDataSet.h"
#include "data/TMissingCells.h"

// "値近似性" (TEuclideanCalculator) and "傾向近似性" (TPearsonCalculator).
enum class TMeasure { Value, Tendency };

// What a cell without an answer stands for: 0, as read, or a gap that each
// pair leaves out.
enum class TMissingRule { Zero, Pairwise };

// Everything a calculation is set to besides its persons and items.
struct TCalcOptions {
    TMeasure Measure = TMeasure::Value;
    TMissingRule Missing = TMissingRule::Zero;
    // With Pairwise: a pair that shares fewer answered items has no value.
    std::uint32_t MinItems = 2;
    TItemScaling Scaling = TItemScaling::None;
    // Whether the calculator keeps the matrix (see TPairStore).
    TPairStore Store = TPairStore::Matrix;
};

// The measure named "value" or "tendency"; none for any other name.
std::optional<TMeasure> MeasureFromName(std::string_view name);
// "zero" or "pairwise".
std::optional<TMissingRule> MissingRuleFromName(std::string_view name);
// "none", "z" or "range".
std::optional<TItemScaling> ScalingFromName(std::string_view name);

// The calculator of `measure` on its own copies of the persons and items.
// Throws EItemOutOfRange as the calculators do.
std::unique_ptr<TCalculator> CreateCalculator(TMeasure measure, TPersonList persons,
                                              std::vector<std::int32_t> items);

// The calculator of `options`: with Pairwise the cells that `missing` marks
// become gaps (the persons read them as 0 otherwise); then the chosen items
// are scaled, and the measure is taken. Value similarity of z-scores takes
// the distance of the scores with their signs, not of their absolute values,
// which would make -1 and +1 alike. With the default options this is the
// calculator above.
std::unique_ptr<TCalculator> CreateCalculator(const TCalcOptions& options, TPersonList persons,
                                              std::vector<std::int32_t> items, const TMissingCells& missing);

// The chosen items of a data set as a calculation takes them: every person
// with copies of those items' values only, item items[j] becoming value j,
// with their missing cells. Throws EItemOutOfRange for an item that is not
// a column of the data set.
struct TChosenItems {
    TPersonList Persons;
    std::vector<std::int32_t> Items;  // 0, 1, ... one for each item chosen
    TMissingCells Missing;
};
TChosenItems ChooseItems(const TDataSet& dataSet, const std::vector<std::int32_t>& items);

// The calculator of `options` on the chosen items of a data set.
std::unique_ptr<TCalculator> CreateCalculator(const TCalcOptions& options, const TDataSet& dataSet,
                                              const std::vector<std::int32_t>& items);
