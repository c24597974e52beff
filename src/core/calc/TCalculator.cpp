#include "calc/TCalculator.h"

#include "calc/TFloatingPointCheck.h"
#include "calc/TPairChunks.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// Pairs that one Step computes ahead of the cursor.
constexpr std::size_t LookAhead = 32;
// Item terms in one piece of work handed to a thread of RunAll.
constexpr std::uint64_t ChunkTerms = std::uint64_t{1} << 18;
constexpr std::uint64_t MinChunkPairs = 256;
// Pairs a thread of RunAll computes at once before it packs them into the
// results: enough for the exact sums' blocks of rows, 1 MB of long doubles.
constexpr std::uint64_t StorePairs = 65536;
constexpr auto ProgressInterval = std::chrono::milliseconds(100);

std::uint64_t PairsOf(std::uint64_t n)
{
    return n == 0 ? 0 : n * (n - 1) / 2;
}

// The item indices, once every one of them is a position in every
// person's values.
std::vector<std::int32_t> Checked(const TPersonList& persons, std::vector<std::int32_t> items)
{
    if (items.empty() || persons.empty())
        return items;
    const auto [lowest, highest] = std::minmax_element(items.begin(), items.end());
    if (*lowest < 0)
        throw EItemOutOfRange(*lowest, 0, persons[0].Values().size());
    for (std::size_t p = 0; p < persons.size(); ++p) {
        const std::size_t count = persons[p].Values().size();
        if (static_cast<std::size_t>(*highest) >= count)
            throw EItemOutOfRange(*highest, p, count);
    }
    return items;
}

// The helper threads of a run still at work.
class TRunningHelpers {
public:
    void Add()
    {
        std::lock_guard lock(mutex);
        ++count;
    }
    void Done()
    {
        std::lock_guard lock(mutex);
        --count;
        finished.notify_one();
    }
    bool Any()
    {
        std::lock_guard lock(mutex);
        return count > 0;
    }
    void WaitFor(std::chrono::milliseconds interval)
    {
        std::unique_lock lock(mutex);
        finished.wait_for(lock, interval, [this] { return count == 0; });
    }

private:
    std::mutex mutex;
    std::condition_variable finished;
    unsigned count = 0;
};

}  // namespace

// Calls the progress function of a run on the calling thread, at most once
// per interval. An exception from it abandons the whole run; it is kept
// and rethrown when the run is settled.
class TCalculator::TProgressReport {
public:
    TProgressReport(const TProgress& progress, TPairChunks& chunks) : progress(progress), chunks(chunks) { }

    void Tick()
    {
        if (!progress || error)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (now - last < ProgressInterval)
            return;
        last = now;
        try {
            progress(chunks.PairsDone());
        } catch (...) {
            error = std::current_exception();
            chunks.AbandonFrom(0);
        }
    }
    void RethrowIfFailed() const
    {
        if (error)
            std::rethrow_exception(error);
    }
    void Finish(std::uint64_t pairCount) const
    {
        if (progress)
            progress(pairCount);
    }

private:
    const TProgress& progress;
    TPairChunks& chunks;
    std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
    std::exception_ptr error;
};

TCalculator::TCalculator(TPersonList personList, std::vector<std::int32_t> itemIndices, TPairStore store)
    : persons(std::move(personList)),
      items(Checked(persons, std::move(itemIndices))),
      personCount(static_cast<std::uint32_t>(persons.size())),
      pairCount(PairsOf(persons.size())),
      keepsPairs(store == TPairStore::Matrix),
      results(keepsPairs ? pairCount : 0),
      ahead(LookAhead)
{
}

TCalculator::~TCalculator() = default;

std::uint64_t TCalculator::PairIndex(std::uint64_t first, std::uint64_t second) const
{
    // Rows 0..first-1 hold (n-1) + (n-2) + ... + (n-first) pairs.
    return first * (2 * std::uint64_t{personCount} - first - 1) / 2 + (second - first - 1);
}

std::pair<std::uint32_t, std::uint32_t> TCalculator::PairAt(std::uint64_t index) const
{
    // The last row whose first pair is not after index.
    std::uint64_t low = 0;
    std::uint64_t high = personCount - 1;
    while (high - low > 1) {
        const std::uint64_t mid = low + (high - low) / 2;
        if (PairIndex(mid, mid + 1) <= index)
            low = mid;
        else
            high = mid;
    }
    return {static_cast<std::uint32_t>(low), static_cast<std::uint32_t>(low + 1 + (index - PairIndex(low, low + 1)))};
}

void TCalculator::NextPair(std::uint32_t& first, std::uint32_t& second) const
{
    if (++second == personCount) {
        ++first;
        second = first + 1;
    }
}

void TCalculator::Step()
{
    RequirePairs();
    if (pairsDone == pairCount)
        return;
    if (pairsDone < aheadStart || pairsDone - aheadStart >= aheadCount) {
        aheadCount = 0;
        const auto [first, second] = PairAt(pairsDone);
        const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(LookAhead, pairCount - pairsDone));
        const std::size_t got = ComputePairs(first, second, wanted, ahead.data());
        if (got == 0)
            throw std::logic_error("ComputePairs stored no pair");
        aheadStart = pairsDone;
        aheadCount = got;
    }
    results.Set(pairsDone, ahead[pairsDone - aheadStart]);
    ++pairsDone;
}

void TCalculator::RequirePairs() const
{
    if (!keepsPairs)
        throw std::logic_error("this calculator keeps no pairs");
}

std::size_t TCalculator::ComputeRun(std::uint32_t first, std::uint32_t second, std::size_t count, long double* out)
{
    if (count == 0)
        return 0;
    const std::size_t got = ComputePairs(first, second, count, out);
    if (got == 0)
        throw std::logic_error("ComputePairs stored no pair");
    return got;
}

unsigned TCalculator::ThreadsFor(unsigned threads)
{
    return threads != 0 ? threads : std::max(1u, std::thread::hardware_concurrency());
}

std::uint64_t TCalculator::TermsPerPair() const
{
    return items.size();
}

std::size_t TCalculator::ComputePairs(std::uint32_t first, std::uint32_t second, std::size_t /*count*/,
                                      long double* out)
{
    out[0] = Compute(persons[first], persons[second]);
    return 1;
}

void TCalculator::RunAll(unsigned threads, const TProgress& progress)
{
    RequirePairs();
    if (pairsDone == pairCount)
        return;
    threads = IsThreadSafe() ? ThreadsFor(threads) : 1;
    TPairChunks chunks(pairsDone, pairCount, ChunkSize());
    TProgressReport report(progress, chunks);
    RunChunks(chunks, threads, report);
    Settle(chunks, report);
}

void TCalculator::RunChunks(TPairChunks& chunks, unsigned threads, TProgressReport& report)
{
    TRunningHelpers running;
    std::vector<std::jthread> helpers;  // joined before `running` goes
    const auto wanted = static_cast<unsigned>(std::min<std::uint64_t>(threads, chunks.Count()));
    helpers.reserve(wanted);
    for (unsigned t = 1; t < wanted; ++t) {
        running.Add();
        try {
            helpers.emplace_back([this, &chunks, &running] {
                WorkOnChunks(chunks, nullptr);
                running.Done();
            });
        } catch (const std::system_error&) {
            running.Done();
            break;  // go on with the threads there are
        }
    }
    WorkOnChunks(chunks, &report);
    // Keep reporting while the other threads finish their chunks.
    while (running.Any()) {
        running.WaitFor(ProgressInterval);
        report.Tick();
    }
}

void TCalculator::WorkOnChunks(TPairChunks& chunks, TProgressReport* report, std::stop_token stop)
{
    // The pairs are computed into this buffer, then packed into the results.
    std::vector<long double> computed;
    std::uint64_t c = 0;
    while (!stop.stop_requested() && chunks.Take(c)) {
        try {
            for (std::uint64_t pos = chunks.Begin(c), end = chunks.End(c);
                 pos < end && !chunks.Abandoned(c) && !stop.stop_requested();) {
                const auto [first, second] = PairAt(pos);
                const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(end - pos, StorePairs));
                computed.resize(std::max(computed.size(), wanted));
                const std::size_t got = ComputePairs(first, second, wanted, computed.data());
                if (got == 0)
                    throw std::logic_error("ComputePairs stored no pair");
                results.Store(pos, computed.data(), got);
                chunks.Stored(c, got);
                pos += got;
                if (report)
                    report->Tick();
            }
        } catch (...) {
            chunks.Failed(c, std::current_exception());
        }
        chunks.Release(c);
    }
}

std::uint64_t TCalculator::ChunkSize() const
{
    return std::max(MinChunkPairs, ChunkTerms / std::max<std::uint64_t>(1, TermsPerPair()));
}

void TCalculator::Settle(const TPairChunks& chunks, TProgressReport& report)
{
    const std::uint64_t unfinished = chunks.FirstUnfinished();
    const std::uint64_t doneTo = chunks.DoneTo(unfinished);
    // Pairs after the stopping place read 0 again, like pairs Step has not reached.
    results.Clear(doneTo, std::max(doneTo, chunks.HandedOutTo()));
    pairsDone = doneTo;
    if (const std::exception_ptr error = chunks.Error(unfinished))
        std::rethrow_exception(error);
    report.RethrowIfFailed();
    if (doneTo < pairCount)
        throw std::logic_error("calculation stopped without an error");
    report.Finish(pairCount);
}

long double TCalculator::GetValue(int i, int j) const
{
    if (i == j)
        return 1;
    if (i > j)
        std::swap(i, j);
    if (!keepsPairs || i < 0 || static_cast<std::uint32_t>(j) >= personCount)
        return 0;
    // Pairs after the cursor may be in the hands of worker threads.
    const std::uint64_t index = PairIndex(static_cast<std::uint64_t>(i), static_cast<std::uint64_t>(j));
    return index < pairsDone ? results[index] : 0;
}

void TCalculator::GetRowValues(int row, int begin, int end, long double* out) const
{
    if (begin >= end)
        return;
    if (!keepsPairs || row < 0 || static_cast<std::uint32_t>(row) >= personCount || begin < 0 ||
        static_cast<std::uint32_t>(end) > personCount) {
        for (int c = begin; c < end; ++c)
            *out++ = GetValue(c, row);
        return;
    }
    const std::uint64_t done = pairsDone;
    const std::uint64_t n = personCount;
    const auto r = static_cast<std::uint64_t>(row);
    auto c = static_cast<std::uint64_t>(begin);
    const auto last = static_cast<std::uint64_t>(end);
    // Left of the diagonal, pair (c, row): the next one lies n - c - 2 further on.
    if (c < r) {
        std::uint64_t index = PairIndex(c, r);
        for (const std::uint64_t stop = std::min(last, r); c < stop; index += n - c - 2, ++c)
            *out++ = index < done ? results[index] : 0;
    }
    if (c == r && c < last) {
        *out++ = 1;
        ++c;
    }
    // Right of it, pair (row, c): the pairs of the row, one after another.
    if (c < last) {
        for (std::uint64_t index = PairIndex(r, c); c < last; ++index, ++c)
            *out++ = index < done ? results[index] : 0;
    }
}

std::uint64_t TCalculator::GetPairsWithoutValue() const
{
    std::uint64_t count = 0;
    for (std::uint64_t p = 0; p < pairsDone; ++p)
        count += std::isnan(results[p]) ? 1 : 0;
    return count;
}

long double TCalculator::Abs(long double x)
{
    // A quiet comparison: a NaN is no error here, it just stays NaN.
    return std::isgreaterequal(x, 0.0L) ? x : x * -1;
}

std::size_t TCalculator::RecomputeUntilFailure(
    std::uint32_t first, std::uint32_t second, std::size_t count, long double* out,
    const std::function<int(std::uint32_t, std::uint32_t, long double&)>& computePair) const
{
    for (std::size_t k = 0; k < count; ++k, NextPair(first, second)) {
        TFloatingPointCheck::Clear();
        const int ownFlags = computePair(first, second, out[k]);
        if (const int flags = TFloatingPointCheck::Raised() | ownFlags) {
            if (k == 0)
                TFloatingPointCheck::Throw(flags);
            return k;
        }
    }
    return count;  // not reached when the block raised a flag: some pair does
}

std::size_t
TCalculator::ComputeEachPair(std::uint32_t first, std::uint32_t second, std::size_t count, long double* out,
                             const std::function<long double(std::uint32_t, std::uint32_t)>& computePair) const
{
    TFloatingPointCheck::Clear();
    std::uint32_t i = first, j = second;
    for (std::size_t k = 0; k < count; ++k, NextPair(i, j))
        out[k] = computePair(i, j);
    if (!TFloatingPointCheck::Raised())
        return count;
    return RecomputeUntilFailure(first, second, count, out,
                                 [&computePair](std::uint32_t a, std::uint32_t b, long double& value) {
                                     value = computePair(a, b);
                                     return 0;
                                 });
}
