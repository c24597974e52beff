#pragma once
// One row of the data set: a label and the row's numbers.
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
