#include "calc/TCalculator.h"

#include "calc/TFloatingPointCheck.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

namespace {

// Pairs that one Step computes ahead of the cursor.
constexpr std::size_t LookAhead = 32;
// Item terms in one piece of work handed to a thread of RunAll.
constexpr std::uint64_t ChunkTerms = std::uint64_t{1} << 18;
constexpr std::uint64_t MinChunkPairs = 256;
constexpr auto ProgressInterval = std::chrono::milliseconds(100);

std::size_t PairsOf(std::size_t n)
{
    return n == 0 ? 0 : n * (n - 1) / 2;
}

}  // namespace

TCalculator::TCalculator(TPersonList persons, std::vector<std::int32_t> items)
    : Persons(std::move(persons)),
      Items(std::move(items)),
      Results(PairsOf(Persons.size())),
      personCount(static_cast<std::uint32_t>(Persons.size())),
      pairCount(Results.size())
{
    ahead.resize(LookAhead);
}

TCalculator::~TCalculator() = default;

std::uint64_t TCalculator::PairIndex(std::uint64_t first, std::uint64_t second) const
{
    // Rows 0..first-1 hold (n-1) + (n-2) + ... + (n-first) pairs.
    return first * (2 * std::uint64_t{personCount} - first - 1) / 2 + (second - first - 1);
}

void TCalculator::PairAt(std::uint64_t index, std::uint32_t& first, std::uint32_t& second) const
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
    first = static_cast<std::uint32_t>(low);
    second = static_cast<std::uint32_t>(low + 1 + (index - PairIndex(low, low + 1)));
}

void TCalculator::SettleCursor()
{
    if (CursorSecond == CursorFirst)
        ++CursorSecond;
    if (CursorSecond == personCount) {
        ++CursorFirst;
        CursorSecond = CursorFirst + 1;
    }
}

void TCalculator::Step()
{
    SettleCursor();
    if (CursorSecond >= personCount)
        return;
    const std::uint64_t index = PairIndex(CursorFirst, CursorSecond);
    if (index < aheadStart || index - aheadStart >= aheadCount) {
        aheadCount = 0;
        const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(LookAhead, pairCount - index));
        const std::size_t got = ComputePairs(CursorFirst, CursorSecond, wanted, ahead.data());
        if (got == 0)
            throw std::logic_error("ComputePairs stored no pair");
        aheadStart = index;
        aheadCount = got;
    }
    Results[index] = ahead[index - aheadStart];
    ++CursorSecond;
}

std::size_t TCalculator::ComputePairs(std::uint32_t first, std::uint32_t second, std::size_t /*count*/,
                                      long double* out)
{
    out[0] = Compute(Persons[first], Persons[second]);
    return 1;
}

void TCalculator::RunAll(unsigned threads, const std::function<void(std::uint64_t pairsDone)>& progress)
{
    const std::uint64_t start = GetPairsDone();
    if (start == pairCount)
        return;
    if (threads == 0)
        threads = std::max(1u, std::thread::hardware_concurrency());
    const std::uint64_t chunkSize =
        std::max(MinChunkPairs, ChunkTerms / std::max<std::uint64_t>(1, Items.size()));
    RunChunks(start, chunkSize, threads, progress);
}

void TCalculator::RunChunks(std::uint64_t start, std::uint64_t chunkSize, unsigned threads,
                            const std::function<void(std::uint64_t)>& progress)
{
    const std::uint64_t chunks = (pairCount - start + chunkSize - 1) / chunkSize;
    const auto chunkEnd = [&](std::uint64_t c) { return std::min(pairCount, start + (c + 1) * chunkSize); };

    // Chunks are handed out in pair order. A failing chunk abandons every
    // chunk after it, while those before it, already handed out, are
    // finished; an exception from progress abandons everything at once.
    std::vector<std::uint64_t> done(chunks, 0);
    std::vector<std::exception_ptr> errors(chunks);
    std::exception_ptr progressError;
    std::atomic<std::uint64_t> next{0};
    std::atomic<std::uint64_t> cutoff{chunks};
    std::atomic<std::uint64_t> pairsDone{start};
    const auto abandonFrom = [&](std::uint64_t c) {
        std::uint64_t current = cutoff.load();
        while (c < current && !cutoff.compare_exchange_weak(current, c)) {
        }
    };

    auto lastReport = std::chrono::steady_clock::now();
    const auto report = [&] {
        if (!progress || progressError)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (now - lastReport < ProgressInterval)
            return;
        lastReport = now;
        try {
            progress(pairsDone.load());
        } catch (...) {
            progressError = std::current_exception();
            abandonFrom(0);
        }
    };

    const auto work = [&](bool reporting) {
        for (;;) {
            const std::uint64_t c = next.fetch_add(1);
            if (c >= chunks || c >= cutoff.load())
                break;
            std::uint64_t pos = start + c * chunkSize;
            const std::uint64_t end = chunkEnd(c);
            std::uint32_t first = 0;
            std::uint32_t second = 0;
            try {
                while (pos < end && c < cutoff.load()) {
                    PairAt(pos, first, second);
                    const std::size_t got =
                        ComputePairs(first, second, static_cast<std::size_t>(end - pos), &Results[pos]);
                    if (got == 0)
                        throw std::logic_error("ComputePairs stored no pair");
                    done[c] += got;
                    pos += got;
                    pairsDone.fetch_add(got);
                    if (reporting)
                        report();
                }
            } catch (...) {
                errors[c] = std::current_exception();
                abandonFrom(c + 1);
            }
        }
    };

    {
        std::mutex mutex;
        std::condition_variable finished;
        unsigned running = 0;
        std::vector<std::jthread> helpers;
        const unsigned count = static_cast<unsigned>(std::min<std::uint64_t>(threads, chunks));
        helpers.reserve(count);
        for (unsigned t = 1; t < count; ++t) {
            {
                std::lock_guard lock(mutex);
                ++running;
            }
            try {
                helpers.emplace_back([&] {
                    work(false);
                    std::lock_guard lock(mutex);
                    --running;
                    finished.notify_one();
                });
            } catch (const std::system_error&) {
                std::lock_guard lock(mutex);
                --running;
                break;  // go on with the threads there are
            }
        }
        work(true);
        // Keep reporting while the other threads finish their chunks.
        std::unique_lock lock(mutex);
        while (running > 0) {
            finished.wait_for(lock, ProgressInterval);
            lock.unlock();
            report();
            lock.lock();
        }
    }

    // The pairs finished without a gap from the start on.
    std::uint64_t finishedTo = start;
    std::uint64_t c = 0;
    for (; c < chunks; ++c) {
        finishedTo += done[c];
        if (finishedTo < chunkEnd(c))
            break;
    }
    if (c == chunks) {
        CursorFirst = personCount - 2;
        CursorSecond = personCount;
        if (progressError)
            std::rethrow_exception(progressError);
        if (progress)
            progress(pairCount);
        return;
    }

    // Pairs after the stopping place read 0 again, like pairs Step has not reached.
    const std::uint64_t touched = std::min(pairCount, start + std::min(next.load(), chunks) * chunkSize);
    std::fill(Results.begin() + finishedTo, Results.begin() + std::max(finishedTo, touched), 0.0L);
    PairAt(finishedTo, CursorFirst, CursorSecond);
    if (errors[c])
        std::rethrow_exception(errors[c]);
    if (progressError)
        std::rethrow_exception(progressError);
    throw std::logic_error("calculation stopped without an error");
}

long double TCalculator::GetValue(int i, int j) const
{
    if (i == j)
        return 1;
    if (i > j)
        std::swap(i, j);
    if (i < 0 || static_cast<std::uint32_t>(j) >= personCount)
        return 0;
    return Results[PairIndex(static_cast<std::uint64_t>(i), static_cast<std::uint64_t>(j))];
}

std::uint64_t TCalculator::GetPairCount() const
{
    return pairCount;
}

std::int32_t TCalculator::GetPersonCount() const
{
    return static_cast<std::int32_t>(personCount);
}

const TPersonList& TCalculator::GetPersons() const
{
    return Persons;
}

std::uint64_t TCalculator::GetPairsDone() const
{
    std::uint64_t first = CursorFirst;
    std::uint64_t second = CursorSecond;
    if (second == first)
        ++second;
    if (second == personCount) {
        ++first;
        second = first + 1;
    }
    return second < personCount ? PairIndex(first, second) : pairCount;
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
    for (std::size_t k = 0; k < count; ++k) {
        TFloatingPointCheck::Clear();
        const int ownFlags = computePair(first, second, out[k]);
        if (const int flags = TFloatingPointCheck::Raised() | ownFlags) {
            if (k == 0)
                TFloatingPointCheck::Throw(flags);
            return k;
        }
        if (++second == Persons.size()) {
            ++first;
            second = first + 1;
        }
    }
    return count;  // not reached when the block raised a flag: some pair does
}
