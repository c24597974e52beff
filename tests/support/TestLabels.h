#pragma once
// The label list that a data set would give for persons built in a test.
#include <memory>
#include <string>

#include "calc/TPerson.h"
#include "data/TTextList.h"

inline std::shared_ptr<const TTextList> LabelsOf(const TPersonList& persons)
{
    auto labels = std::make_shared<TTextList>();
    for (const TPerson& person : persons) {
        const std::u16string name = person.Name();
        labels->Append(std::u16string_view(name));
    }
    return labels;
}
