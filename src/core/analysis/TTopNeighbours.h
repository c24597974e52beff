#pragma once
// Keeps the k most similar others of one person out of a stream of offers:
// highest value first, equal values in file order (the lower index first).
// Memory grows with k, not with the number of offers.
#include <cstddef>
#include <cstdint>
#include <vector>

struct TNeighbour {
    std::int32_t Person = 0;
    long double Value = 0;
};

class TTopNeighbours {
public:
    explicit TTopNeighbours(std::size_t k);

    // What one person's keeper of k and then its list of them take, with
    // their allocations.
    static constexpr std::uint64_t BytesFor(std::uint64_t k)
    {
        return sizeof(TTopNeighbours) + sizeof(std::vector<TNeighbour>) + 2 * 16 + k * sizeof(TNeighbour);
    }

    void Offer(std::int32_t person, long double value);
    // How many are kept, and the one that ranks last among them (only while
    // some are kept).
    std::size_t Size() const { return kept.size(); }
    const TNeighbour& Worst() const { return kept.front(); }
    // The kept neighbours, best first. Leaves the keeper empty.
    std::vector<TNeighbour> Take();

    // True when a ranks before b: a higher value, or the same value and an
    // earlier person.
    static bool RanksBefore(const TNeighbour& a, const TNeighbour& b);

private:
    std::size_t limit;
    // A heap whose top is the worst kept neighbour.
    std::vector<TNeighbour> kept;
};
