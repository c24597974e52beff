#include "calc/TItemTable.h"

#include <cmath>

#include "calc/TCalculator.h"
#include "calc/TSavedFloatingPointFlags.h"

TItemTable::TItemTable(const TPersonList& persons, const std::vector<std::int32_t>& items, bool absolute)
    : width(items.size())
{
    // Rounding to double may raise flags (overflow for huge values); they say
    // nothing about the caller's work.
    TSavedFloatingPointFlags keepFlags;
    const auto value = [absolute](long double x) { return absolute ? TCalculator::Abs(x) : x; };
    // Signed zeros aside (they change no sum), hi + lo must give x back; a
    // missing answer (NaN) stays NaN.
    const auto splits = [](long double x) {
        const double hi = static_cast<double>(x);
        const double lo = static_cast<double>(x - hi);
        return static_cast<long double>(hi) + lo == x || std::isnan(x);
    };
    // One look at the values decides the layout, so that the table is built
    // once, in the layout it keeps.
    for (const TPerson& person : persons) {
        const std::vector<long double>& values = person.Values();
        for (std::int32_t k : items) {
            if (!splits(value(values[k]))) {
                split = false;
                break;
            }
        }
        if (!split)
            break;
    }

    if (split) {
        hiLo.reserve(persons.size() * width);
        for (const TPerson& person : persons) {
            const std::vector<long double>& values = person.Values();
            for (std::int32_t k : items) {
                const long double x = value(values[k]);
                const double hi = static_cast<double>(x);
                hiLo.push_back({hi, static_cast<double>(x - hi)});
            }
        }
    } else {
        wide.reserve(persons.size() * width);
        for (const TPerson& person : persons) {
            const std::vector<long double>& values = person.Values();
            for (std::int32_t k : items)
                wide.push_back(value(values[k]));
        }
    }
}
