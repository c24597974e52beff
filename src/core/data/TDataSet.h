#pragma once
// What a table holds once read: the column names, the persons' labels, their
// item values and which item cells hold no answer, all held compactly so
// that a table takes little more memory than its file. The calculators get
// their own copies of the items they work on (Persons).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "calc/TPerson.h"
#include "data/TMissingCells.h"
#include "data/TTextList.h"
#include "data/TValueTable.h"

class TDataSet {
public:
    TDataSet() = default;
    // `names` and `values` have a row a person; `values` is as wide as
    // `headers` has items (every header after the first).
    TDataSet(TTextList headers, TTextList names, TValueTable values, TMissingCells missing);

    bool Empty() const { return headers.Empty(); }
    // The label column's name first, then the items'.
    const TTextList& Headers() const { return headers; }
    std::size_t PersonCount() const { return names ? names->Size() : 0; }
    std::size_t ItemCount() const { return values.Width(); }

    std::u16string Name(std::size_t person) const { return (*names)[person]; }
    // The persons' labels, shared: the results of a calculation show them
    // after the data set has gone.
    const std::shared_ptr<const TTextList>& Labels() const { return names; }
    // The value the person's cell is read as: 0 for a cell without an
    // answer, a cell the row lacks and a person or item out of range.
    long double Value(std::size_t person, std::size_t item) const { return values.Value(person, item); }
    // Which item cells hold no answer; the values read them as 0.
    const TMissingCells& Missing() const { return missing; }

    // Every person with the values of the given items, in that order (item
    // items[j] becoming value j); every item must be below ItemCount().
    TPersonList Persons(const std::vector<std::int32_t>& items) const;

    // The memory it takes.
    std::size_t Bytes() const;

private:
    TTextList headers;
    std::shared_ptr<const TTextList> names = std::make_shared<const TTextList>();
    TValueTable values;
    TMissingCells missing;
};
