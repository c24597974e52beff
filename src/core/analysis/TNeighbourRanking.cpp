/*
 * Ranks every other person by their pair value with `person`. Pairs with a value are sorted best
 * first by TTopNeighbours::RanksBefore; pairs without one are only counted. The head and tail of
 * the sorted list become Highest and Lowest.
 */
#include "analysis/TNeighbourRanking.h"

#include <algorithm>

TNeighbourRanking RankNeighbours(std::int32_t personCount, std::int32_t person, const TPairValueSource& value,
                                 std::size_t top, std::size_t bottom)
{
    TNeighbourRanking ranking;
    std::vector<TNeighbour> all;
    // max with 0 keeps a personCount of 0 from turning -1 into a huge size.
    all.reserve(static_cast<std::size_t>(std::max(personCount - 1, 0)));
    for (std::int32_t other = 0; other < personCount; ++other) {
        if (other == person)
            continue;
        if (const std::optional<long double> v = value(person, other))
            all.push_back({other, *v});
        else
            ++ranking.Missing;
    }
    std::sort(all.begin(), all.end(), TTopNeighbours::RanksBefore);
    const std::size_t highest = std::min(top, all.size());
    // Lowest is taken only from what Highest leaves, so no one is in both; e.g. 5 valued others,
    // top 3 and bottom 4 give 3 highest and 2 lowest.
    const std::size_t lowest = std::min(bottom, all.size() - highest);
    ranking.Highest.assign(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(highest));
    ranking.Lowest.assign(all.end() - static_cast<std::ptrdiff_t>(lowest), all.end());
    return ranking;
}
