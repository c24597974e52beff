#pragma once
// Everything that comes before the first pair, the same for the main window
// and tavrin-matrix: the chosen items checked, the memory the calculation
// will take weighed against what there is (before anything is copied), the
// chosen items copied, the calculator made, and the labels looked at.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "calc/TCalcOptions.h"
#include "calc/TCalculator.h"
#include "data/TDataSet.h"
#include "output/TResultMatrixText.h"

struct TCalculationRequest {
    TCalcOptions Options;
    // Columns of the data set's items (0 the first item), in the order the
    // calculation takes them.
    std::vector<std::int32_t> Items;
    // 0: the matrix. Otherwise each person's Top most similar others, for
    // which the calculator keeps no pairs (Options.Store is set so).
    std::size_t Top = 0;
    // Whether to look for labels that a CP932 result file cannot hold.
    bool CheckLabelsForCp932 = false;
};

class TPreparedCalculation {
public:
    std::unique_ptr<TCalculator> Calculator;
    // The persons' labels in file order, shared with the data set (which
    // may be gone by now).
    std::shared_ptr<const TTextList> Labels;
    // What the calculation takes at its peak, as weighed before it started.
    std::uint64_t NeededBytes = 0;
    // With CheckLabelsForCp932: the labels written with '?' in a CP932 file.
    TLabelsNotInCp932 LabelsNotInCp932;

    // Runs `work` (the pairs, the file): running out of memory there is told
    // as EMemoryShort with the calculation's estimate, not as a bare
    // std::bad_alloc.
    void Run(const std::function<void()>& work) const;
};

// Throws EMemoryShort (not Late) when the calculation will not fit, before
// any copy is made; EItemOutOfRange for an item that is not a column of the
// data set; EMemoryShort (Late) when memory runs out while preparing all the
// same. The data set is only read.
TPreparedCalculation PrepareCalculation(const TDataSet& dataSet, const TCalculationRequest& request);
// The same, letting go of the data set once the chosen items are copied,
// so that the calculator does not share the memory with it.
TPreparedCalculation PrepareCalculation(TDataSet&& dataSet, const TCalculationRequest& request);
