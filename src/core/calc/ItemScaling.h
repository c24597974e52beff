#pragma once
// Putting items measured in different units on one scale before comparing
// persons: each chosen item is scaled over all persons on its own.
#include <cstdint>
#include <vector>

#include "calc/TPerson.h"

enum class TItemScaling {
    None,  // the values as read
    ZScore,  // (x - mean) / standard deviation (population form)
    Range,  // (x - min) / (max - min): 0 to 1
};

// The persons with every chosen item scaled; other items are kept as they
// are. Sums are taken in long double over the persons that answered the item
// (a NaN value is a missing answer: left out and kept as NaN). An item whose
// answered values are all equal becomes 0 for every answer. An item whose
// spread (standard deviation or range) overflows the long double, or is too
// small for a normal long double, throws EFloatingPointError (Overflow or
// Underflow): its scaled values could not be told apart.
TPersonList ScaleItems(const TPersonList& persons, const std::vector<std::int32_t>& items, TItemScaling scaling);
