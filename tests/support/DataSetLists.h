#pragma once
// A data set's texts and persons as plain lists, for tests that compare them
// whole.
#include "data/TDataSet.h"

#include <cstdint>
#include <string>
#include <vector>

using TTexts = std::vector<std::u16string>;

inline TTexts Texts(const TTextList& list)
{
    TTexts texts;
    for (std::size_t k = 0; k < list.Size(); ++k)
        texts.push_back(list[k]);
    return texts;
}

// Every person with all values, short rows filled out with zeros.
inline TPersonList AllPersons(const TDataSet& dataSet)
{
    std::vector<std::int32_t> items(dataSet.ItemCount());
    for (std::size_t k = 0; k < items.size(); ++k)
        items[k] = static_cast<std::int32_t>(k);
    return dataSet.Persons(items);
}
