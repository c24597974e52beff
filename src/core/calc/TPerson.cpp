/*
 * Holds a label and values, both moved in; Name returns a copy, Values a reference.
 */
#include "calc/TPerson.h"

#include <utility>

TPerson::TPerson(std::u16string name, std::vector<long double> values)
    : name(std::move(name)), values(std::move(values))
{
}

std::u16string TPerson::Name() const
{
    return name;
}

const std::vector<long double>& TPerson::Values() const
{
    return values;
}
