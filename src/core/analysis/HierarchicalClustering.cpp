#include "analysis/HierarchicalClustering.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numeric>
#include <queue>
#include <tuple>
#include <utility>

namespace {

// The distance between cluster i and the union of x and y, from their
// distances before: dxi, dyi, dxy, with sizes sx, sy, si.
double Update(TLinkage linkage, double dxi, double dyi, double dxy, double sx, double sy, double si)
{
    switch (linkage) {
    case TLinkage::Average:
        return (sx * dxi + sy * dyi) / (sx + sy);
    case TLinkage::Complete:
        return std::max(dxi, dyi);
    case TLinkage::Single:
        return std::min(dxi, dyi);
    case TLinkage::Ward: {
        const double t = 1.0 / (sx + sy + si);
        const double v = (si + sx) * t * dxi * dxi + (si + sy) * t * dyi * dyi - si * t * dxy * dxy;
        return v > 0 ? std::sqrt(v) : 0.0;
    }
    }
    return dxi;
}

// A merge as the chain finds it: the slots of the two clusters (a cluster
// lives in the slot of its first person) and their tree nodes.
struct TFoundMerge {
    std::int32_t Keep = 0;
    std::int32_t Gone = 0;
    double Height = 0;
    std::int32_t KeepNode = 0;
    std::int32_t GoneNode = 0;
    std::int32_t Size = 0;
};

// Numbers the groups of a union of persons 1.. in the order of their first
// person.
std::vector<std::int32_t> GroupsFromMerges(const TDendrogram& dendrogram, std::size_t mergesKept)
{
    const std::int32_t n = dendrogram.PersonCount;
    std::vector<std::int32_t> parent(static_cast<std::size_t>(n));
    std::iota(parent.begin(), parent.end(), 0);
    const auto find = [&parent](std::int32_t x) {
        while (parent[static_cast<std::size_t>(x)] != x) {
            parent[static_cast<std::size_t>(x)] = parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(x)])];
            x = parent[static_cast<std::size_t>(x)];
        }
        return x;
    };
    // The first person of each node.
    std::vector<std::int32_t> firstPerson(static_cast<std::size_t>(n) + dendrogram.Merges.size());
    std::iota(firstPerson.begin(), firstPerson.begin() + n, 0);
    for (std::size_t m = 0; m < dendrogram.Merges.size(); ++m) {
        const TMerge& merge = dendrogram.Merges[m];
        const std::int32_t a = firstPerson[static_cast<std::size_t>(merge.First)];
        const std::int32_t b = firstPerson[static_cast<std::size_t>(merge.Second)];
        firstPerson[static_cast<std::size_t>(n) + m] = std::min(a, b);
        if (m < mergesKept) {
            const std::int32_t ra = find(a);
            const std::int32_t rb = find(b);
            parent[static_cast<std::size_t>(std::max(ra, rb))] = std::min(ra, rb);
        }
    }
    std::vector<std::int32_t> groups(static_cast<std::size_t>(n), 0);
    std::int32_t next = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        const std::int32_t root = find(i);  // the group's first person: seen first here
        groups[static_cast<std::size_t>(i)] = root == i ? ++next : groups[static_cast<std::size_t>(root)];
    }
    return groups;
}

}  // namespace

std::uint64_t ClusteringMemoryBytes(std::uint64_t persons)
{
    const std::uint64_t matrix = TDistanceMatrix::MemoryBytes(persons);
    const std::uint64_t perPerson = 96;  // slots, sizes, nodes, chain, merges and the tree
    const std::uint64_t extra = persons * perPerson;
    return matrix > std::numeric_limits<std::uint64_t>::max() - extra ? std::numeric_limits<std::uint64_t>::max()
                                                                      : matrix + extra;
}

namespace {

// Pair (i, j) of a distance matrix, either way about, by a row offset.
class TPairAccess {
public:
    explicit TPairAccess(TDistanceMatrix& distances)
        : d(distances.Data()), offset(static_cast<std::size_t>(distances.PersonCount()))
    {
        const std::ptrdiff_t n = distances.PersonCount();
        for (std::ptrdiff_t a = 0; a < n; ++a)
            offset[static_cast<std::size_t>(a)] = a * (2 * n - a - 1) / 2 - a - 1;
    }
    // Pair (a, b) for a < b.
    const double& Below(std::int32_t a, std::int32_t b) const { return d[offset[static_cast<std::size_t>(a)] + b]; }
    // Pair (a, b) for b > a is Data()[Offset(a) + b].
    std::ptrdiff_t Offset(std::int32_t a) const { return offset[static_cast<std::size_t>(a)]; }
    const double* Data() const { return d; }
    double& operator()(std::int32_t a, std::int32_t b) const
    {
        return a < b ? d[offset[static_cast<std::size_t>(a)] + b] : d[offset[static_cast<std::size_t>(b)] + a];
    }

private:
    double* d;
    std::vector<std::ptrdiff_t> offset;
};

// The persons of each cluster as linked lists, and the union-find of the
// clusters, each named by its first person.
class TSingleClusters {
public:
    explicit TSingleClusters(std::int32_t n)
        : parent(static_cast<std::size_t>(n)),
          next(static_cast<std::size_t>(n), -1),
          last(static_cast<std::size_t>(n)),
          size(static_cast<std::size_t>(n), 1),
          node(static_cast<std::size_t>(n))
    {
        std::iota(parent.begin(), parent.end(), 0);
        std::iota(last.begin(), last.end(), 0);
        std::iota(node.begin(), node.end(), 0);
    }
    std::int32_t Find(std::int32_t x)
    {
        while (parent[U(x)] != x) {
            parent[U(x)] = parent[U(parent[U(x)])];
            x = parent[U(x)];
        }
        return x;
    }
    // Joins the clusters of first persons keep < gone at `height`.
    void Merge(std::int32_t keep, std::int32_t gone, double height, std::vector<TFoundMerge>& found)
    {
        size[U(keep)] += size[U(gone)];
        found.push_back({keep, gone, height, node[U(keep)], node[U(gone)], size[U(keep)]});
        node[U(keep)] = static_cast<std::int32_t>(parent.size() + found.size() - 1);
        parent[U(gone)] = keep;
        next[U(last[U(keep)])] = gone;
        last[U(keep)] = last[U(gone)];
    }
    // The persons of the cluster of first person `root`: root, Next(root), ... until -1.
    std::int32_t Next(std::int32_t person) const { return next[U(person)]; }

private:
    static std::size_t U(std::int32_t x) { return static_cast<std::size_t>(x); }
    std::vector<std::int32_t> parent, next, last, size, node;
};

// The merges of single linkage. A minimum spanning tree (Prim's, O(n^2),
// the distances untouched) gives the heights and which clusters join at
// each; where three or more clusters join at one height, the plain
// procedure has the cluster of the earliest first person take in, one at a
// time, the earliest cluster at that distance from it, which is what
// happens here, from the distances between their persons.
std::vector<TFoundMerge> SingleLinkageMerges(TDistanceMatrix& distances, TAnalysisRun& run)
{
    const std::int32_t n = distances.PersonCount();
    const TPairAccess at(distances);
    struct TEdge {
        double Height;
        std::int32_t A, B;
    };
    std::vector<TEdge> edges;
    edges.reserve(static_cast<std::size_t>(n - 1));
    {
        std::vector<double> best(static_cast<std::size_t>(n), std::numeric_limits<double>::infinity());
        std::vector<std::int32_t> from(static_cast<std::size_t>(n), 0);
        std::vector<std::int32_t> outside(static_cast<std::size_t>(n - 1));
        std::iota(outside.begin(), outside.end(), 1);
        std::int32_t added = 0;
        const double total = static_cast<double>(n) * static_cast<double>(n);
        while (!outside.empty()) {
            std::size_t nearest = 0;
            for (std::size_t k = 0; k < outside.size(); ++k) {
                const std::int32_t c = outside[k];
                const double dc = at(added, c);
                if (dc < best[static_cast<std::size_t>(c)]) {
                    best[static_cast<std::size_t>(c)] = dc;
                    from[static_cast<std::size_t>(c)] = added;
                }
                if (best[static_cast<std::size_t>(c)] < best[static_cast<std::size_t>(outside[nearest])])
                    nearest = k;
            }
            added = outside[nearest];
            edges.push_back({best[static_cast<std::size_t>(added)], from[static_cast<std::size_t>(added)], added});
            outside.erase(outside.begin() + static_cast<std::ptrdiff_t>(nearest));
            const double left = static_cast<double>(outside.size());
            run.Step(static_cast<std::uint64_t>(total - left * left), static_cast<std::uint64_t>(total));
        }
    }
    std::sort(edges.begin(), edges.end(), [](const TEdge& x, const TEdge& y) { return x.Height < y.Height; });

    TSingleClusters clusters(n);
    std::vector<TFoundMerge> found;
    found.reserve(static_cast<std::size_t>(n - 1));
    std::vector<std::int32_t> level;  // first persons of the clusters that join at one height
    std::vector<char> taken(static_cast<std::size_t>(n), 0);
    for (std::size_t e = 0; e < edges.size();) {
        const double height = edges[e].Height;
        std::size_t end = e;
        while (end < edges.size() && edges[end].Height == height)
            ++end;
        // The clusters joined by this height's edges, in groups that join.
        std::vector<std::pair<std::int32_t, std::int32_t>> links;  // cluster pairs
        for (std::size_t k = e; k < end; ++k)
            links.emplace_back(clusters.Find(edges[k].A), clusters.Find(edges[k].B));
        // Components of the links, by a small union-find over their clusters.
        std::vector<std::int32_t> members;
        for (const auto& [a, b] : links) {
            members.push_back(a);
            members.push_back(b);
        }
        std::sort(members.begin(), members.end());
        members.erase(std::unique(members.begin(), members.end()), members.end());
        std::vector<std::int32_t> root(members.size());
        std::iota(root.begin(), root.end(), 0);
        const auto indexOf = [&members](std::int32_t c) {
            return static_cast<std::int32_t>(std::lower_bound(members.begin(), members.end(), c) - members.begin());
        };
        const auto findRoot = [&root](std::int32_t x) {
            while (root[static_cast<std::size_t>(x)] != x)
                x = root[static_cast<std::size_t>(x)] =
                    root[static_cast<std::size_t>(root[static_cast<std::size_t>(x)])];
            return x;
        };
        for (const auto& [a, b] : links) {
            const std::int32_t ra = findRoot(indexOf(a));
            const std::int32_t rb = findRoot(indexOf(b));
            root[static_cast<std::size_t>(std::max(ra, rb))] = std::min(ra, rb);
        }
        std::vector<std::vector<std::int32_t>> components(members.size());
        for (std::size_t k = 0; k < members.size(); ++k)
            components[static_cast<std::size_t>(findRoot(static_cast<std::int32_t>(k)))].push_back(members[k]);
        for (const std::vector<std::int32_t>& component : components) {
            if (component.size() < 2)
                continue;
            if (component.size() == 2) {
                clusters.Merge(component[0], component[1], height, found);
                continue;
            }
            // Persons of the component not yet in the growing cluster.
            std::vector<std::int32_t> rest;
            for (std::size_t k = 1; k < component.size(); ++k)
                for (std::int32_t p = component[k]; p >= 0; p = clusters.Next(p))
                    rest.push_back(p);
            const std::int32_t keep = component[0];
            std::priority_queue<std::int32_t, std::vector<std::int32_t>, std::greater<>> near;
            const auto scan = [&](std::int32_t from) {
                for (std::int32_t p = from; p >= 0; p = clusters.Next(p))
                    for (const std::int32_t q : rest)
                        if (!taken[static_cast<std::size_t>(q)] && at(p, q) <= height)
                            near.push(clusters.Find(q));
            };
            scan(keep);
            while (!near.empty()) {
                const std::int32_t next = near.top();
                near.pop();
                if (clusters.Find(next) == keep)
                    continue;
                for (std::int32_t p = next; p >= 0; p = clusters.Next(p))
                    taken[static_cast<std::size_t>(p)] = 1;
                clusters.Merge(keep, next, height, found);
                scan(next);
            }
            for (const std::int32_t q : rest)
                taken[static_cast<std::size_t>(q)] = 0;
        }
        e = end;
    }
    return found;
}

// The merges of average, complete and Ward linkage, found with
// nearest-neighbour chains on the distances, which they overwrite.
std::vector<TFoundMerge> ChainMerges(TDistanceMatrix& distances, TLinkage linkage, TAnalysisRun& run)
{
    const std::int32_t n = distances.PersonCount();
    TPairAccess at(distances);

    std::vector<std::int32_t> active(static_cast<std::size_t>(n));  // slots in ascending order
    std::iota(active.begin(), active.end(), 0);
    std::vector<std::int32_t> size(static_cast<std::size_t>(n), 1);
    std::vector<std::int32_t> node(static_cast<std::size_t>(n));
    std::iota(node.begin(), node.end(), 0);
    std::vector<TFoundMerge> found;
    found.reserve(static_cast<std::size_t>(n - 1));

    // Nearest-neighbour chain: follow nearest neighbours until two clusters
    // are each other's nearest, merge them, go on from the rest of the chain.
    // Neighbours are ranked by distance, then by slot: a strict order of the
    // pairs, in which no merge brings a cluster nearer to others than the
    // nearer of its parts was (for these linkages), so that every pair merged
    // here is one that the plain closest-pair-first procedure merges too.
    const double total = static_cast<double>(n) * static_cast<double>(n);
    std::vector<std::int32_t> chain;
    chain.reserve(static_cast<std::size_t>(n));
    while (active.size() > 1) {
        if (chain.empty())
            chain.push_back(active.front());
        const std::int32_t a = chain.back();
        const std::int32_t previous = chain.size() >= 2 ? chain[chain.size() - 2] : -1;
        std::int32_t nearest = -1;
        double best = std::numeric_limits<double>::infinity();
        // In ascending slots, so that the first of equal distances wins:
        // those before a down its column, those after along its row.
        const std::size_t position =
            static_cast<std::size_t>(std::lower_bound(active.begin(), active.end(), a) - active.begin());
        constexpr std::size_t ahead = 16;  // column steps fetched ahead: each is a cache miss
        for (std::size_t k = 0; k < position; ++k) {
            const std::int32_t c = active[k];
            if (k + ahead < position)
                __builtin_prefetch(&at.Below(active[k + ahead], a));
            if (const double dc = at.Below(c, a); dc < best) {
                best = dc;
                nearest = c;
            }
        }
        const double* const data = at.Data();
        const std::ptrdiff_t row = at.Offset(a);
        for (std::size_t k = position + 1; k < active.size(); ++k) {
            const std::int32_t c = active[k];
            if (const double dc = data[row + c]; dc < best) {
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
            double& dk = at(keep, c);
            dk = Update(linkage, dk, at(gone, c), best, sizeKeep, sizeGone, size[static_cast<std::size_t>(c)]);
        }
        size[static_cast<std::size_t>(keep)] += size[static_cast<std::size_t>(gone)];
        found.push_back({keep, gone, best, node[static_cast<std::size_t>(keep)], node[static_cast<std::size_t>(gone)],
                         size[static_cast<std::size_t>(keep)]});
        node[static_cast<std::size_t>(keep)] = n + static_cast<std::int32_t>(found.size() - 1);
        active.erase(std::lower_bound(active.begin(), active.end(), gone));
        const double left = static_cast<double>(active.size());
        run.Step(static_cast<std::uint64_t>(total - left * left), static_cast<std::uint64_t>(total));
    }
    return found;
}

// The dendrogram of the found merges in the plain procedure's order: by
// height, then by the first persons of the two clusters. A merge whose
// height came out below one of its parts' by rounding still follows them.
TDendrogram InPlainOrder(std::int32_t n, const std::vector<TFoundMerge>& found)
{
    TDendrogram dendrogram;
    dendrogram.PersonCount = n;
    std::vector<std::int32_t> byKey(found.size());
    std::iota(byKey.begin(), byKey.end(), 0);
    std::sort(byKey.begin(), byKey.end(), [&found](std::int32_t x, std::int32_t y) {
        const TFoundMerge& a = found[static_cast<std::size_t>(x)];
        const TFoundMerge& b = found[static_cast<std::size_t>(y)];
        return std::tie(a.Height, a.Keep, a.Gone) < std::tie(b.Height, b.Keep, b.Gone);
    });
    std::vector<std::int32_t> finalNode(found.size(), -1);  // found merge -> node of the dendrogram
    dendrogram.Merges.reserve(found.size());
    std::vector<std::int32_t> stack;
    for (const std::int32_t start : byKey) {
        stack.push_back(start);
        while (!stack.empty()) {
            const std::int32_t m = stack.back();
            if (finalNode[static_cast<std::size_t>(m)] >= 0) {
                stack.pop_back();
                continue;
            }
            const TFoundMerge& f = found[static_cast<std::size_t>(m)];
            bool ready = true;
            for (const std::int32_t child : {f.GoneNode, f.KeepNode})
                if (child >= n && finalNode[static_cast<std::size_t>(child - n)] < 0) {
                    stack.push_back(child - n);
                    ready = false;
                }
            if (!ready)
                continue;
            stack.pop_back();
            const auto mapped = [&](std::int32_t child) {
                return child < n ? child : n + finalNode[static_cast<std::size_t>(child - n)];
            };
            finalNode[static_cast<std::size_t>(m)] = static_cast<std::int32_t>(dendrogram.Merges.size());
            dendrogram.Merges.push_back({mapped(f.KeepNode), mapped(f.GoneNode), f.Height, f.Size});
        }
    }
    return dendrogram;
}

}  // namespace

TDendrogram ClusterPersons(TDistanceMatrix& distances, TLinkage linkage, TAnalysisRun run)
{
    const std::int32_t n = distances.PersonCount();
    if (n < 2)
        return TDendrogram{.PersonCount = n, .Merges = {}};
    double* const d = distances.Data();
    const std::size_t pairs = static_cast<std::size_t>(n) * static_cast<std::size_t>(n - 1) / 2;
    for (std::size_t k = 0; k < pairs; ++k)
        d[k] = ClusterDistance(d[k]);
    return InPlainOrder(
        n, linkage == TLinkage::Single ? SingleLinkageMerges(distances, run) : ChainMerges(distances, linkage, run));
}

std::vector<std::int32_t> LeafOrder(const TDendrogram& dendrogram)
{
    const std::int32_t n = dendrogram.PersonCount;
    std::vector<std::int32_t> order;
    order.reserve(static_cast<std::size_t>(std::max(n, 0)));
    if (n <= 0)
        return order;
    if (dendrogram.Merges.empty()) {
        for (std::int32_t i = 0; i < n; ++i)
            order.push_back(i);
        return order;
    }
    std::vector<std::int32_t> stack{n + static_cast<std::int32_t>(dendrogram.Merges.size()) - 1};
    while (!stack.empty()) {
        const std::int32_t x = stack.back();
        stack.pop_back();
        if (x < n) {
            order.push_back(x);
            continue;
        }
        const TMerge& merge = dendrogram.Merges[static_cast<std::size_t>(x - n)];
        stack.push_back(merge.Second);
        stack.push_back(merge.First);
    }
    return order;
}

std::vector<std::int32_t> CutIntoGroups(const TDendrogram& dendrogram, std::int32_t groups)
{
    const std::int32_t n = dendrogram.PersonCount;
    const std::int32_t k = std::clamp(groups, std::min(n, 1), n);
    const std::size_t kept = std::min<std::size_t>(dendrogram.Merges.size(), static_cast<std::size_t>(n - k));
    return GroupsFromMerges(dendrogram, kept);
}

std::vector<std::int32_t> CutAtHeight(const TDendrogram& dendrogram, double height)
{
    std::size_t kept = 0;
    while (kept < dendrogram.Merges.size() && dendrogram.Merges[kept].Height <= height)
        ++kept;
    return GroupsFromMerges(dendrogram, kept);
}
