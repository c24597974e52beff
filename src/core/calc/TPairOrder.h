#pragma once
// The order of the pairs of n persons: (0,1), (0,2), ..., (0,n-1), (1,2), ...
// and a pair's position in it.
#include <cstdint>
#include <utility>

class TPairOrder {
public:
    explicit TPairOrder(std::uint32_t persons) : persons(persons) { }

    std::uint32_t Persons() const { return persons; }
    // n(n-1)/2, exact for every n.
    std::uint64_t PairCount() const { return persons == 0 ? 0 : std::uint64_t{persons} * (persons - 1) / 2; }

    // The position of pair (first, second), first < second < n.
    std::uint64_t Index(std::uint64_t first, std::uint64_t second) const
    {
        // Rows 0..first-1 hold (n-1) + (n-2) + ... + (n-first) pairs.
        return first * (2 * std::uint64_t{persons} - first - 1) / 2 + (second - first - 1);
    }

    // The pair at a position below PairCount().
    std::pair<std::uint32_t, std::uint32_t> At(std::uint64_t index) const
    {
        // The last row whose first pair is not after index.
        std::uint64_t low = 0;
        std::uint64_t high = persons - 1;
        while (high - low > 1) {
            const std::uint64_t mid = low + (high - low) / 2;
            if (Index(mid, mid + 1) <= index)
                low = mid;
            else
                high = mid;
        }
        return {static_cast<std::uint32_t>(low), static_cast<std::uint32_t>(low + 1 + (index - Index(low, low + 1)))};
    }

    // The pair after (first, second).
    void Next(std::uint32_t& first, std::uint32_t& second) const
    {
        if (++second == persons) {
            ++first;
            second = first + 1;
        }
    }

private:
    std::uint32_t persons;
};
