#pragma once
// Small builders of person lists for the calculator tests.
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "calc/TPerson.h"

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

// Random persons (as Random) among which every fourth one is in line with
// the one before (r = +-1 but for rounding), every fourth from the second
// on has all values equal (0.1, 0.3, 1/3 or a random one), and every fourth
// from the third on lies on a large common level with a small spread.
inline TPersonList TendencyEdgeCases(std::size_t n, std::size_t columns, std::uint64_t seed)
{
    TPersonList persons = Random(n, columns, seed);
    std::mt19937_64 random(seed);
    std::uniform_int_distribution<int> small(-9, 9);
    const long double constants[] = {0.1L, 0.3L, 1 / 3.0L, persons[0].Values()[0]};
    for (std::size_t i = 1; i < n; ++i) {
        std::vector<long double> v = persons[i].Values();
        const std::vector<long double>& before = persons[i - 1].Values();
        switch (i % 4) {
        case 0:
            for (std::size_t k = 0; k < columns; ++k)
                v[k] = (i % 8 == 0 ? -0.01L : 3.0L) * before[k] + 0.7L;
            break;
        case 1:
            v.assign(columns, constants[(i / 4) % 4]);
            break;
        case 2:
            for (std::size_t k = 0; k < columns; ++k)
                v[k] = 1700000000.0L + small(random) + (i % 8 == 2 ? 0.0001L * small(random) : 0);
            break;
        default:
            break;
        }
        persons[i] = TPerson(persons[i].Name(), v);
    }
    return persons;
}

}  // namespace TestPersons
