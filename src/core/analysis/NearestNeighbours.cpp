#include "analysis/NearestNeighbours.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>

#include "run/TParallelRunner.h"

namespace {

// Persons on a side of a tile. The keepers of a tile's two sides stay in the
// processor's caches while the tile's pairs are offered to them.
constexpr std::uint32_t TileSide = 512;

// Long doubles in the order of unsigned integers, for a quick test that
// needs no x87 comparison: the sign bit set on values not negative, every
// bit inverted on negative ones. -0 comes out one below +0, and a NaN
// anywhere; the test for a key below another allows for that.
using TOrderKey = unsigned __int128;

TOrderKey OrderKey(const long double& value)
{
    std::uint64_t mantissa = 0;
    std::uint16_t top = 0;  // sign and exponent
    std::memcpy(&mantissa, &value, sizeof mantissa);
    std::memcpy(&top, reinterpret_cast<const char*>(&value) + sizeof mantissa, sizeof top);
    const TOrderKey bits = (static_cast<TOrderKey>(top) << 64) | mantissa;
    const TOrderKey signBit = static_cast<TOrderKey>(0x8000) << 64;
    const TOrderKey allBits = (static_cast<TOrderKey>(0xFFFF) << 64) | ~std::uint64_t{0};
    return bits ^ ((top & 0x8000) != 0 ? allBits : signBit);
}

// Whether a value of key `key` is surely below one of key `bar`, equal
// values (-0 and +0) and NaNs left to a real comparison.
bool SurelyBelow(TOrderKey key, TOrderKey bar)
{
    return key + 1 < bar;
}

// Rows of block Row against columns of block Column, Row <= Column: one
// square of the upper triangle of the matrix. Block b holds the persons
// [starts[b], starts[b + 1]), at most TileSide of them.
struct TTile {
    std::uint32_t Row;
    std::uint32_t Column;
};

// The keepers of the persons of one block, for one tile at a time, and
// beside each keeper, in one array, the bar an offer has to clear: the one
// that ranks last among the person's kept neighbours, in the run so far or
// in this tile, once there are k of them. Most offers are turned away by
// the bar alone. A NaN never clears it.
class TBlockKeepers {
public:
    explicit TBlockKeepers(std::size_t limit)
        : limit(limit), keepers(TileSide, TTopNeighbours(limit)), bars(TileSide), barKeys(TileSide)
    {
    }

    // Starts a tile with the persons [firstPerson, firstPerson + persons),
    // whose keepers for the whole run are all[firstPerson...].
    void Start(std::uint32_t firstPerson, std::uint32_t persons, const std::vector<TTopNeighbours>& all,
               std::size_t allLimit)
    {
        first = firstPerson;
        count = persons;
        for (std::uint32_t p = 0; p < count; ++p) {
            const TTopNeighbours& kept = all[first + p];
            bars[p] = kept.Size() == allLimit ? kept.Worst() : NoBar;
            barKeys[p] = OrderKey(bars[p].Value);
        }
    }

    // `key` is OrderKey(value).
    void Offer(std::uint32_t local, std::uint32_t person, long double value, TOrderKey key)
    {
        if (SurelyBelow(key, barKeys[local]))
            return;
        const TNeighbour& bar = bars[local];
        if (!(value > bar.Value || (value == bar.Value && static_cast<std::int32_t>(person) < bar.Person)))
            return;
        TTopNeighbours& keeper = keepers[local];
        keeper.Offer(static_cast<std::int32_t>(person), value);
        // Every neighbour kept here clears the old bar, so the worst of k
        // of them is a higher one.
        if (keeper.Size() == limit) {
            bars[local] = keeper.Worst();
            barKeys[local] = OrderKey(bars[local].Value);
        }
    }

    // Offers what each person's keeper holds to that person's keeper in
    // `all`, and empties the keepers.
    void MergeInto(std::vector<TTopNeighbours>& all)
    {
        for (std::uint32_t p = 0; p < count; ++p) {
            for (const TNeighbour& neighbour : keepers[p].Take())
                all[first + p].Offer(neighbour.Person, neighbour.Value);
        }
    }

private:
    // Cleared by every value but a NaN.
    static constexpr TNeighbour NoBar{-1, -std::numeric_limits<long double>::infinity()};

    const std::size_t limit;
    std::vector<TTopNeighbours> keepers;
    std::vector<TNeighbour> bars;
    std::vector<TOrderKey> barKeys;
    std::uint32_t first = 0;
    std::uint32_t count = 0;
};

class TSearch {
public:
    // split 0: every pair; otherwise the pairs across the split only.
    TSearch(TPairMeasure& measure, std::size_t k, const TPairProgress& progress, std::uint32_t split = 0)
        : measure(measure),
          persons(static_cast<std::uint32_t>(measure.GetPersonCount())),
          split(split),
          pairCount(split == 0 ? measure.GetPairCount() : std::uint64_t{split} * (persons - split)),
          limit(persons < 2 ? 0 : std::min<std::size_t>(k, persons - 1)),
          progress(progress)
    {
    }

    std::vector<std::vector<TNeighbour>> Run(unsigned threads);
    std::uint64_t PairsWithoutValue() const { return pairsWithoutValue.load(); }

private:
    void StartKeepers();
    // The tiles' keepers and values of one thread.
    struct TTileWork {
        explicit TTileWork(std::size_t limit)
            : rows(std::min<std::size_t>(limit, TileSide)),
              columns(std::min<std::size_t>(limit, TileSide)),
              values(TileSide)
        {
        }
        TBlockKeepers rows;
        TBlockKeepers columns;
        std::vector<long double> values;
    };
    void WorkOnTile(const TTile& tile, TTileWork& work, TParallelRunner::TPiece& piece);

    TPairMeasure& measure;
    const std::uint32_t persons;
    const std::uint32_t split;
    const std::uint64_t pairCount;
    const std::size_t limit;
    const TPairProgress& progress;

    std::vector<TTopNeighbours> keepers;
    // One lock per block of persons guards their keepers.
    std::unique_ptr<std::mutex[]> blockLocks;
    std::vector<TTile> tiles;
    // The first person of each block, and `persons` after the last.
    std::vector<std::uint32_t> starts;
    std::atomic<std::uint64_t> pairsDone{0};
    std::atomic<std::uint64_t> pairsWithoutValue{0};
};

std::vector<std::vector<TNeighbour>> TSearch::Run(unsigned threads)
{
    std::vector<std::vector<TNeighbour>> lists(persons);
    if (limit > 0) {
        StartKeepers();
        TRunOptions options;
        options.Threads = threads;
        options.ThreadSafe = measure.IsThreadSafe();
        if (progress)
            options.Progress = [this] { progress(pairsDone.load()); };
        // The keepers and values of each thread, made on its first tile.
        std::vector<std::unique_ptr<TTileWork>> tileWork;
        TParallelRunner runner(
            tiles.size(),
            [this, &tileWork](TParallelRunner::TPiece& piece) {
                std::unique_ptr<TTileWork>& work = tileWork[piece.Worker()];
                if (!work)
                    work = std::make_unique<TTileWork>(limit);
                WorkOnTile(tiles[piece.Index()], *work, piece);
            },
            std::move(options));
        tileWork.resize(runner.Workers());
        runner.Run();
        for (std::uint32_t p = 0; p < persons; ++p)
            lists[p] = keepers[p].Take();
    }
    if (progress)
        progress(pairCount);
    return lists;
}
void TSearch::StartKeepers()
{
    keepers.reserve(persons);
    for (std::uint32_t p = 0; p < persons; ++p)
        keepers.emplace_back(limit);
    // Blocks of TileSide persons, from 0 and, with a split, again from it.
    for (std::uint32_t p = 0; p < persons; p += TileSide) {
        if (split != 0 && p < split && p + TileSide > split) {
            starts.push_back(p);
            p = split - TileSide;
            continue;
        }
        starts.push_back(p);
    }
    const auto blocks = static_cast<std::uint32_t>(starts.size());
    starts.push_back(persons);
    blockLocks = std::make_unique<std::mutex[]>(blocks);
    tiles.reserve(std::size_t{blocks} * (blocks + 1) / 2);
    for (std::uint32_t row = 0; row < blocks; ++row) {
        for (std::uint32_t column = row; column < blocks; ++column) {
            // Across a split: rows before it, columns from it on.
            if (split == 0 || (starts[row] < split && starts[column] >= split))
                tiles.push_back({row, column});
        }
    }
}

void TSearch::WorkOnTile(const TTile& tile, TTileWork& work, TParallelRunner::TPiece& piece)
{
    TBlockKeepers& rows = work.rows;
    TBlockKeepers& columns = work.columns;
    std::vector<long double>& values = work.values;
    const std::uint32_t rowFirst = starts[tile.Row];
    const std::uint32_t rowEnd = starts[tile.Row + 1];
    const std::uint32_t columnFirst = starts[tile.Column];
    const std::uint32_t columnEnd = starts[tile.Column + 1];
    // On the diagonal a person is both a row and a column of the tile, and
    // one keeper hears of all its others there.
    const bool diagonal = tile.Row == tile.Column;
    TBlockKeepers& others = diagonal ? rows : columns;
    {
        std::lock_guard lock(blockLocks[tile.Row]);
        rows.Start(rowFirst, rowEnd - rowFirst, keepers, limit);
    }
    if (!diagonal) {
        std::lock_guard lock(blockLocks[tile.Column]);
        columns.Start(columnFirst, columnEnd - columnFirst, keepers, limit);
    }

    for (std::uint32_t i = rowFirst; i < rowEnd; ++i) {
        if (piece.Stopping())
            return;
        const std::uint32_t from = diagonal ? i + 1 : columnFirst;
        if (from >= columnEnd)
            continue;
        const std::size_t count = columnEnd - from;
        // A run stops before a failing pair; the next one starts with it
        // and throws its error, which ends the tile.
        for (std::size_t done = 0; done < count;)
            done += measure.ComputeRun(i, static_cast<std::uint32_t>(from + done), count - done, values.data() + done);
        const std::uint32_t row = i - rowFirst;
        std::uint64_t withoutValue = 0;
        for (std::size_t c = 0; c < count; ++c) {
            const auto j = static_cast<std::uint32_t>(from + c);
            const TOrderKey key = OrderKey(values[c]);
            withoutValue += std::isnan(values[c]) ? 1 : 0;
            rows.Offer(row, j, values[c], key);
            others.Offer(j - columnFirst, i, values[c], key);
        }
        if (withoutValue != 0)
            pairsWithoutValue.fetch_add(withoutValue);
        pairsDone.fetch_add(count);
        piece.Tick();
    }
    {
        std::lock_guard lock(blockLocks[tile.Row]);
        rows.MergeInto(keepers);
    }
    if (!diagonal) {
        std::lock_guard lock(blockLocks[tile.Column]);
        columns.MergeInto(keepers);
    }
}

}  // namespace

std::vector<std::vector<TNeighbour>> FindNearestNeighbours(TPairMeasure& measure, std::size_t k, unsigned threads,
                                                           const TPairProgress& progress,
                                                           std::uint64_t* pairsWithoutValue)
{
    TSearch search(measure, k, progress);
    std::vector<std::vector<TNeighbour>> lists = search.Run(threads);
    if (pairsWithoutValue != nullptr)
        *pairsWithoutValue = search.PairsWithoutValue();
    return lists;
}

std::vector<std::vector<TNeighbour>> FindNearestNeighboursAcross(TPairMeasure& measure, std::uint32_t split,
                                                                 std::size_t k, unsigned threads,
                                                                 const TPairProgress& progress,
                                                                 std::uint64_t* pairsWithoutValue)
{
    const auto persons = static_cast<std::uint32_t>(measure.GetPersonCount());
    if (split == 0 || split >= persons) {
        if (progress)
            progress(0);
        if (pairsWithoutValue != nullptr)
            *pairsWithoutValue = 0;
        return std::vector<std::vector<TNeighbour>>(persons);
    }
    TSearch search(measure, k, progress, split);
    std::vector<std::vector<TNeighbour>> lists = search.Run(threads);
    if (pairsWithoutValue != nullptr)
        *pairsWithoutValue = search.PairsWithoutValue();
    return lists;
}
