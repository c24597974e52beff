#pragma once
// Whether two persons handed to Compute are persons of the calculator's own
// list, and which pair they make.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

#include "calc/TPerson.h"

// The pair (first, second), first < second, when `a` and `b` are two
// different persons held in `persons`; none for persons from elsewhere.
inline std::optional<std::pair<std::uint32_t, std::uint32_t>> OwnPair(const TPersonList& persons, const TPerson& a,
                                                                      const TPerson& b)
{
    const auto at = [&](const TPerson& p) {
        return persons.empty() ? persons.size() : static_cast<std::size_t>(&p - persons.data());
    };
    const std::size_t i = at(a), j = at(b);
    if (i >= persons.size() || j >= persons.size() || i == j)
        return std::nullopt;
    return std::pair{static_cast<std::uint32_t>(std::min(i, j)), static_cast<std::uint32_t>(std::max(i, j))};
}
