/*
 * Keeps the best k offers in a heap ordered by RanksBefore, whose front is the worst kept one.
 * Offer swaps that worst one out only for an offer that ranks before it. Take sorts the heap best
 * first and hands the vector over, leaving the keeper empty.
 */
#include "analysis/TTopNeighbours.h"

#include <algorithm>

TTopNeighbours::TTopNeighbours(std::size_t k) : limit(k)
{
    kept.reserve(k);
}

bool TTopNeighbours::RanksBefore(const TNeighbour& a, const TNeighbour& b)
{
    if (a.Value != b.Value)
        return a.Value > b.Value;
    return a.Person < b.Person;
}

void TTopNeighbours::Offer(std::int32_t person, long double value)
{
    // With k = 0 nothing is kept, and front() would not exist for the comparison below.
    if (limit == 0)
        return;
    const TNeighbour offered{person, value};
    // With RanksBefore as the heap's "less", the top is the one that ranks last.
    if (kept.size() < limit) {
        kept.push_back(offered);
        std::push_heap(kept.begin(), kept.end(), RanksBefore);
    } else if (RanksBefore(offered, kept.front())) {
        std::pop_heap(kept.begin(), kept.end(), RanksBefore);
        kept.back() = offered;
        std::push_heap(kept.begin(), kept.end(), RanksBefore);
    }
}

std::vector<TNeighbour> TTopNeighbours::Take()
{
    // sort_heap orders ascending under RanksBefore, which here means the best comes first.
    std::sort_heap(kept.begin(), kept.end(), RanksBefore);
    std::vector<TNeighbour> result;
    result.swap(kept);
    return result;
}
