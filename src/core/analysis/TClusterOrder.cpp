#include "analysis/TClusterOrder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace {

// The distances between the current clusters. A cluster lives in the slot of
// its earliest person, so merging two clusters keeps the lower slot.
class TClusterDistances {
public:
    explicit TClusterDistances(std::int32_t n) : count(n), values(Condensed(n)) { }

    // Reads the distances row by row; false when `progress` stopped it.
    bool Read(const TPairDistance& distance, const TOrderProgress& progress, std::uint64_t total)
    {
        std::size_t k = 0;
        for (std::int32_t i = 0; i < count; ++i) {
            for (std::int32_t j = i + 1; j < count; ++j)
                values[k++] = distance(i, j);
            if (progress && !progress(static_cast<std::uint64_t>(i) + 1, total))
                return false;
        }
        return true;
    }

    double& At(std::int32_t a, std::int32_t b)
    {
        if (a > b)
            std::swap(a, b);
        const std::size_t first = static_cast<std::size_t>(a);
        return values[first * (2 * static_cast<std::size_t>(count) - first - 1) / 2 +
                      static_cast<std::size_t>(b - a - 1)];
    }

private:
    static std::size_t Condensed(std::int32_t n)
    {
        const std::size_t m = static_cast<std::size_t>(std::max(n, 0));
        return m * (m > 0 ? m - 1 : 0) / 2;
    }

    std::int32_t count;
    std::vector<double> values;
};

struct TNode {
    std::int32_t First = -1;  // child that comes first in the order (or -1 for a person)
    std::int32_t Second = -1;
};

}  // namespace

std::vector<std::int32_t> ClusterOrder(std::int32_t personCount, const TPairDistance& distance,
                                       const TOrderProgress& progress)
{
    const std::int32_t n = std::max(personCount, 0);
    std::vector<std::int32_t> order;
    order.reserve(static_cast<std::size_t>(n));
    if (n <= 2) {
        for (std::int32_t i = 0; i < n; ++i)
            order.push_back(i);
        return order;
    }

    // n rows of distances, then n - 1 merges.
    const std::uint64_t steps = 2 * static_cast<std::uint64_t>(n) - 1;
    TClusterDistances d(n);
    if (!d.Read(distance, progress, steps))
        return {};
    std::vector<std::int32_t> active(static_cast<std::size_t>(n));  // slots in ascending order
    std::vector<std::int32_t> size(static_cast<std::size_t>(n), 1);
    std::vector<std::int32_t> nodeOf(static_cast<std::size_t>(n));  // tree node of each slot's cluster
    std::vector<TNode> nodes(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i)
        active[static_cast<std::size_t>(i)] = nodeOf[static_cast<std::size_t>(i)] = i;

    // Nearest-neighbour chain: follow nearest neighbours until two clusters
    // are each other's nearest, merge them, go on from the rest of the chain.
    // Average linkage never brings merged clusters closer to the others than
    // their parts were, so every such pair is one the plain algorithm merges.
    std::vector<std::int32_t> chain;
    while (active.size() > 1) {
        if (chain.empty())
            chain.push_back(active.front());
        const std::int32_t a = chain.back();
        const std::int32_t previous = chain.size() >= 2 ? chain[chain.size() - 2] : -1;
        std::int32_t nearest = -1;
        double best = std::numeric_limits<double>::infinity();
        if (previous >= 0) {
            nearest = previous;
            best = d.At(a, previous);
        }
        for (const std::int32_t c : active) {
            if (c == a)
                continue;
            const double dc = d.At(a, c);
            // The previous link wins ties, which keeps the chain from cycling;
            // otherwise the earliest slot does (slots come in ascending order).
            if (nearest < 0 || dc < best) {
                best = dc;
                nearest = c;
            }
        }
        if (nearest != previous) {
            chain.push_back(nearest);
            continue;
        }
        chain.pop_back();
        chain.pop_back();
        const std::int32_t keep = std::min(a, nearest);
        const std::int32_t gone = std::max(a, nearest);
        const double sizeKeep = size[static_cast<std::size_t>(keep)];
        const double sizeGone = size[static_cast<std::size_t>(gone)];
        for (const std::int32_t c : active) {
            if (c == keep || c == gone)
                continue;
            double& dk = d.At(keep, c);
            dk = (sizeKeep * dk + sizeGone * d.At(gone, c)) / (sizeKeep + sizeGone);
        }
        size[static_cast<std::size_t>(keep)] += size[static_cast<std::size_t>(gone)];
        nodes.push_back({nodeOf[static_cast<std::size_t>(keep)], nodeOf[static_cast<std::size_t>(gone)]});
        nodeOf[static_cast<std::size_t>(keep)] = static_cast<std::int32_t>(nodes.size() - 1);
        active.erase(std::lower_bound(active.begin(), active.end(), gone));
        if (progress && !progress(steps - active.size() + 1, steps))
            return {};
    }

    // Leaves from the root, the first child before the second.
    std::vector<std::int32_t> stack{nodeOf[static_cast<std::size_t>(active.front())]};
    while (!stack.empty()) {
        const std::int32_t node = stack.back();
        stack.pop_back();
        const TNode& t = nodes[static_cast<std::size_t>(node)];
        if (t.First < 0) {
            order.push_back(node);
            continue;
        }
        stack.push_back(t.Second);
        stack.push_back(t.First);
    }
    return order;
}
