#include "calc/TItemTable.h"

#include "calc/TCalculator.h"
#include "calc/TSavedFloatingPointFlags.h"

TItemTable::TItemTable(const TPersonList& persons, const std::vector<std::int32_t>& items, bool absolute)
    : width(items.size())
{
    // Rounding to double may raise flags (overflow for huge values); they say
    // nothing about the caller's work.
    TSavedFloatingPointFlags keepFlags;
    wide.reserve(persons.size() * width);
    for (const TPerson& person : persons) {
        const std::vector<long double>& values = person.Values();
        for (std::int32_t k : items)
            wide.push_back(absolute ? TCalculator::Abs(values[k]) : values[k]);
    }

    hiLo.resize(wide.size());
    for (std::size_t i = 0; i < wide.size(); ++i) {
        const long double x = wide[i];
        const double hi = static_cast<double>(x);
        const double lo = static_cast<double>(x - hi);
        // Signed zeros aside (they change no sum), hi + lo must give x back.
        if (!(static_cast<long double>(hi) + lo == x)) {
            split = false;
            hiLo.clear();
            hiLo.shrink_to_fit();
            return;
        }
        hiLo[i] = {hi, lo};
    }
    wide.clear();
    wide.shrink_to_fit();
}
