#pragma once
// A person as the calculators take it: a label and the values they work on
// (TDataSet::Persons gives the chosen items of each row of a data set).
#include <string>
#include <vector>

class TPerson {
public:
    TPerson(std::u16string name, std::vector<long double> values);

    std::u16string Name() const;
    const std::vector<long double>& Values() const;

private:
    std::u16string name;
    std::vector<long double> values;
};

using TPersonList = std::vector<TPerson>;
