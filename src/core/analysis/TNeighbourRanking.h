#pragma once
// Who is most like one person: the others ranked by their similarity to that
// person, from whatever pairs have a value so far.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "analysis/TTopNeighbours.h"

// The similarity of persons i and j, or nothing while the pair has no value.
using TPairValueSource = std::function<std::optional<long double>(std::int32_t, std::int32_t)>;

struct TNeighbourRanking {
    // The `top` most similar others, highest first (equal values in file order).
    std::vector<TNeighbour> Highest;
    // The `bottom` least similar others that are not already among Highest,
    // least similar last (for tendency similarity: the most negative at the
    // bottom).
    std::vector<TNeighbour> Lowest;
    // Others whose pair has no value yet.
    std::int32_t Missing = 0;
};

TNeighbourRanking RankNeighbours(std::int32_t personCount, std::int32_t person, const TPairValueSource& value,
                                 std::size_t top, std::size_t bottom = 0);
