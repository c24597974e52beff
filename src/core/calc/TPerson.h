#pragma once
// A person as the calculators take it: a label and the values they work on
// (TDataSet::Persons gives the chosen items of each row of a data set).
#include <cstdint>
#include <string>
#include <vector>

class TPerson {
public:
    TPerson(std::u16string name, std::vector<long double> values);

    // What a person of `values` values takes: itself, its values, and
    // the allocations of its values and of a label of a few words.
    static constexpr std::uint64_t BytesFor(std::uint64_t values);

    std::u16string Name() const;
    const std::vector<long double>& Values() const;

private:
    std::u16string name;
    std::vector<long double> values;
};

using TPersonList = std::vector<TPerson>;

constexpr std::uint64_t TPerson::BytesFor(std::uint64_t values)
{
    constexpr std::uint64_t AllocationBytes = 2 * 16 + 32;
    return sizeof(TPerson) + AllocationBytes + values * sizeof(long double);
}
