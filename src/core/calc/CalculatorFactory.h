#pragma once
// Makes the calculator of a measure, for the main window and tavrin-matrix.
#include <cstdint>
#include <memory>
#include <vector>

#include "calc/ItemScaling.h"
#include "calc/TCalcOptions.h"
#include "calc/TCalculator.h"
#include "calc/TExactSums.h"
#include "data/TDataSet.h"
#include "data/TMissingCells.h"

// The calculator of `measure` on its own copies of the persons and items.
// Throws EItemOutOfRange as the calculators do.
std::unique_ptr<TCalculator> CreateCalculator(TMeasure measure, TPersonList persons, std::vector<std::int32_t> items);

// The calculator of `options`: with Pairwise the cells that `missing` marks
// become gaps (the persons read them as 0 otherwise); then the chosen items
// are scaled, and the measure is taken. Value similarity of z-scores takes
// the distance of the scores with their signs, not of their absolute values,
// which would make -1 and +1 alike. With the default options this is the
// calculator above.
//
// With TArithmetic::Exact the calculator computes in exact arithmetic
// (TExactPearsonCalculator, TExactEuclideanCalculator): from `decimals`
// (ChooseItems), the cells as the decimals they were read as, when given
// and the items are not scaled; otherwise from the values (scaled or not)
// as the binary fractions they are. Throws EExactInput for a value that
// exact arithmetic cannot take.
std::unique_ptr<TCalculator> CreateCalculator(const TCalcOptions& options, TPersonList persons,
                                              std::vector<std::int32_t> items, const TMissingCells& missing,
                                              const std::vector<TDecimalCell>* decimals = nullptr);

// The calculator of `options` in two steps, for a calculation whose pairs
// are computed by calculators on parts of the persons (on several machines,
// say), each pair with the bits of one calculator on all of them. Extended
// arithmetic only (TArithmetic::Extended).
//
// First the persons as that calculator compares them: with Pairwise the
// cells that `missing` marks become gaps (NaN); then the chosen items are
// scaled over all these persons.
TPersonList PreparePersons(const TCalcOptions& options, TPersonList persons, const std::vector<std::int32_t>& items,
                           const TMissingCells& missing);
// The path of the sums that the calculator of `options` on all the prepared
// persons takes: Fastest where their values allow exact sums, Loops
// otherwise.
TSumPath SumPathFor(const TCalcOptions& options, const TPersonList& prepared, const std::vector<std::int32_t>& items);
// The calculator of `options` on prepared persons (all of them or a part),
// on the path that SumPathFor gave for all of them. CreateCalculator is
// CreatePreparedCalculator(options, PreparePersons(...), items, Fastest).
std::unique_ptr<TCalculator> CreatePreparedCalculator(const TCalcOptions& options, TPersonList prepared,
                                                      std::vector<std::int32_t> items, TSumPath path);

// The chosen items of a data set as a calculation takes them: every person
// with copies of those items' values only, item items[j] becoming value j,
// with their missing cells, and for exact arithmetic their cells as exact
// decimals. Throws EItemOutOfRange for an item that is not a column of the
// data set, and with `decimals` EExactInput for the first cell that the
// data set holds only rounded.
struct TChosenItems {
    TPersonList Persons;
    std::vector<std::int32_t> Items;  // 0, 1, ... one for each item chosen
    TMissingCells Missing;
    std::vector<TDecimalCell> Decimals;  // person by person; empty unless asked for
};
TChosenItems ChooseItems(const TDataSet& dataSet, const std::vector<std::int32_t>& items, bool decimals = false);

// The calculator of `options` on the chosen items of a data set.
std::unique_ptr<TCalculator> CreateCalculator(const TCalcOptions& options, const TDataSet& dataSet,
                                              const std::vector<std::int32_t>& items);
