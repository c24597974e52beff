/*
 * Tracks a run's pairs in chunks of `size` pairs, the last possibly shorter: each thread reports
 * per chunk what it stored, any failure and its release, and once all are done FirstUnfinished and
 * DoneTo find where the stored pairs stop being gapless.
 */
#include "calc/TPairChunks.h"

#include <algorithm>
#include <utility>

// Count rounds up: start 0, end 10, size 4 gives chunks [0,4), [4,8), [8,10); pairsDone begins at
// start, so progress includes pairs done before the run.
TPairChunks::TPairChunks(std::uint64_t start, std::uint64_t end, std::uint64_t size)
    : start(start),
      end(end),
      size(size),
      count((end - start + size - 1) / size),
      chunks(new TChunk[count]),
      pairsDone(start)
{
}

std::uint64_t TPairChunks::Begin(std::uint64_t c) const
{
    return start + c * size;
}

std::uint64_t TPairChunks::End(std::uint64_t c) const
{
    return std::min(end, start + (c + 1) * size);
}

void TPairChunks::Stored(std::uint64_t c, std::uint64_t pairs)
{
    chunks[c].stored.fetch_add(pairs, std::memory_order_release);
    pairsDone.fetch_add(pairs);
}

void TPairChunks::Failed(std::uint64_t c, std::exception_ptr error)
{
    chunks[c].error = std::move(error);
}

void TPairChunks::Release(std::uint64_t c)
{
    chunks[c].released.store(true, std::memory_order_release);
}

std::uint64_t TPairChunks::FirstUnfinished() const
{
    std::uint64_t c = 0;
    while (c < count && Begin(c) + StoredIn(c) == End(c))
        ++c;
    return c;
}

std::uint64_t TPairChunks::DoneTo(std::uint64_t firstUnfinished) const
{
    return firstUnfinished < count ? Begin(firstUnfinished) + StoredIn(firstUnfinished) : end;
}

std::uint64_t TPairChunks::EndOfFirst(std::uint64_t first) const
{
    return std::min(end, start + std::min(first, count) * size);
}
