#pragma once
// How a calculator treats missing answers (NaN values).
#include <cstdint>
#include <vector>

#include "calc/TPerson.h"

struct TMissingAnswers {
    // Left out pair by pair (PairwiseMeasures); otherwise every value takes
    // part as it is.
    bool Pairwise = false;
    // With Pairwise: a pair that shares fewer answered items has no value.
    std::uint32_t MinItems = 2;
};

// With missing.Pairwise: 1 for each person who answered every item (no NaN
// among them), whose pairs with each other are those of the full measure;
// empty when no pair can be such (fewer than missing.MinItems items, fewer
// than two such persons, or answers not left out).
inline std::vector<char> CompletePersons(const TPersonList& persons, const std::vector<std::int32_t>& items,
                                         const TMissingAnswers& missing)
{
    if (!missing.Pairwise || items.size() < missing.MinItems)
        return {};
    std::vector<char> complete(persons.size(), 0);
    std::size_t count = 0;
    for (std::size_t p = 0; p < persons.size(); ++p) {
        bool all = true;
        for (const std::int32_t k : items)
            all = all && !(persons[p].Values()[k] != persons[p].Values()[k]);
        complete[p] = all ? 1 : 0;
        count += all ? 1 : 0;
    }
    if (count < 2)
        return {};
    return complete;
}
