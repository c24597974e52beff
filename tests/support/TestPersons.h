#pragma once
// Small builders of person lists for the calculator tests.
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "data/TPerson.h"

namespace TestPersons {

inline std::u16string Label(std::size_t i)
{
    std::u16string s;
    for (char c : std::to_string(i))
        s.push_back(static_cast<char16_t>(c));
    return s;
}

// Person i gets the label "i" and the values given.
inline TPersonList FromRows(const std::vector<std::vector<long double>>& rows)
{
    TPersonList persons;
    for (std::size_t i = 0; i < rows.size(); ++i)
        persons.emplace_back(Label(i), rows[i]);
    return persons;
}

// n persons without values.
inline TPersonList Blank(std::size_t n)
{
    return FromRows(std::vector<std::vector<long double>>(n));
}

// n persons x columns values: a few significant digits at magnitudes from
// 1e-3 to 1e5, either sign, with some zeros and repeated values.
inline TPersonList Random(std::size_t n, std::size_t columns, std::uint64_t seed)
{
    std::mt19937_64 random(seed);
    std::uniform_int_distribution<int> digits(-99999, 99999);
    std::uniform_int_distribution<int> scale(-8, 0);
    std::uniform_int_distribution<int> kind(0, 19);
    std::vector<std::vector<long double>> rows(n, std::vector<long double>(columns));
    for (auto& row : rows) {
        for (auto& v : row) {
            const int k = kind(random);
            if (k == 0)
                v = 0;
            else if (k == 1 && &v != row.data())
                v = *(&v - 1);
            else
                v = static_cast<long double>(digits(random)) * std::pow(10.0L, scale(random));
        }
    }
    return FromRows(rows);
}

}  // namespace TestPersons
