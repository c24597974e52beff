/*
 * Checks a calculation request against the data set, weighs its memory before anything is copied,
 * and then builds the calculator from copies of the chosen items. Both overloads go through
 * Prepare. The rvalue overload also empties the data set once the items and labels are copied.
 * After the check, Run turns running out of memory into EMemoryShort, and the caller uses Run for
 * the pairs as well.
 */
#include "calc/PrepareCalculation.h"

#include <utility>

#include "calc/CalculatorFactory.h"
#include "calc/EItemOutOfRange.h"
#include "output/TResultMatrixText.h"
#include "sys/EMemoryShort.h"
#include "sys/MemoryEstimate.h"

namespace {

TPreparedCalculation Prepare(const TDataSet& dataSet, TDataSet* release, const TCalculationRequest& request)
{
    // An item of -1, or one equal to ItemCount(), throws before any memory is weighed.
    for (const std::int32_t item : request.Items) {
        if (item < 0 || static_cast<std::size_t>(item) >= dataSet.ItemCount())
            throw EItemOutOfRange(item, 0, dataSet.ItemCount());
    }
    TCalcOptions options = request.Options;
    // A neighbour search keeps no pairs, so both the estimate and the calculator see Store as
    // None.
    if (request.Top > 0)
        options.Store = TPairStore::None;
    const std::uint64_t persons = dataSet.PersonCount();
    const std::uint64_t items = request.Items.size();
    TPreparedCalculation prepared;
    prepared.NeededBytes = request.Top > 0 ? NeighbourSearchMemoryBytes(persons, items, request.Top, options)
                                           : CalculationMemoryBytes(persons, items, options);
    if (const std::optional<std::uint64_t> available = AvailableMemoryBytes();
        available && prepared.NeededBytes > *available)
        throw EMemoryShort(TMemoryWork::Calculation, prepared.NeededBytes, *available);

    prepared.Run([&] {
        TChosenItems chosen = ChooseItems(dataSet, request.Items);
        // This is taken before the release below, because in the rvalue overload dataSet and
        // *release are the same object.
        prepared.Labels = dataSet.Labels();
        if (release != nullptr)
            *release = TDataSet();
        prepared.Calculator =
            CreateCalculator(options, std::move(chosen.Persons), std::move(chosen.Items), chosen.Missing);
        if (request.CheckLabelsForCp932) {
            TResultMatrixText labels{TNumberFormat()};
            labels.SetCalculator(prepared.Calculator.get());
            labels.SetLabels(prepared.Labels);
            prepared.LabelsNotInCp932 = labels.FindLabelsNotInCp932();
        }
    });
    return prepared;
}

}  // namespace

void TPreparedCalculation::Run(const std::function<void()>& work) const
{
    try {
        work();
    } catch (const EMemoryShort&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw EMemoryShort(TMemoryWork::Calculation, NeededBytes, 0, true);
    }
}

TPreparedCalculation PrepareCalculation(const TDataSet& dataSet, const TCalculationRequest& request)
{
    return Prepare(dataSet, nullptr, request);
}

TPreparedCalculation PrepareCalculation(TDataSet&& dataSet, const TCalculationRequest& request)
{
    return Prepare(dataSet, &dataSet, request);
}
