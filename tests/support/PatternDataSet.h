#pragma once
// A data set of `persons` persons over `items` items, every value set: an
// integer from -3 to 3 that repeats every seven persons.
#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "data/TDataSet.h"

inline TDataSet PatternDataSet(std::size_t persons, std::size_t items)
{
    TTextList headers{u"name"};
    for (std::size_t k = 0; k < items; ++k)
        headers.Append(std::string_view("i"));
    TTextList names;
    TValueTable values(items);
    std::vector<TValueTable::TReadValue> row(items);
    for (std::size_t p = 0; p < persons; ++p) {
        names.Append(std::string_view("p"));
        for (std::size_t k = 0; k < items; ++k)
            row[k].Value = static_cast<long double>((p + k) % 7) - 3;
        values.Append(row.data(), row.size());
    }
    return TDataSet(std::move(headers), std::move(names), std::move(values), TMissingCells(persons, items));
}
