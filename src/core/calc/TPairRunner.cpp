#include "calc/TPairRunner.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>

namespace {

// Pairs that one Step computes ahead of the cursor.
constexpr std::size_t LookAhead = 32;
// Item terms in one chunk of pairs handed to a thread.
constexpr std::uint64_t ChunkTerms = std::uint64_t{1} << 18;
constexpr std::uint64_t MinChunkPairs = 256;
// Pairs a thread computes at once before it packs them into the matrix:
// enough for the exact sums' blocks of rows, 1 MB of long doubles.
constexpr std::uint64_t StorePairs = 65536;

}  // namespace

TPairRunner::TPairRunner(TPairMeasure& measure, TResultMatrix& matrix)
    : measure(measure), matrix(matrix), ahead(LookAhead)
{
}

void TPairRunner::Step()
{
    matrix.RequirePairs();
    const std::uint64_t cursor = matrix.GetPairsDone();
    const std::uint64_t pairCount = matrix.GetPairCount();
    if (cursor == pairCount)
        return;
    if (cursor < aheadStart || cursor - aheadStart >= aheadCount) {
        aheadCount = 0;
        const auto [first, second] = matrix.GetPairOrder().At(cursor);
        const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(LookAhead, pairCount - cursor));
        aheadCount = measure.ComputeRun(first, second, wanted, ahead.data());
        aheadStart = cursor;
    }
    matrix.Store(cursor, &ahead[cursor - aheadStart], 1);
    matrix.MoveCursor(cursor + 1);
}

std::uint64_t TPairRunner::ChunkSize() const
{
    return std::max(MinChunkPairs, ChunkTerms / std::max<std::uint64_t>(1, measure.GetTermsPerPair()));
}

void TPairRunner::WorkOnChunk(TPairChunks& chunks, TParallelRunner::TPiece& piece)
{
    const std::uint64_t c = piece.Index();
    // The pairs are computed into this buffer, then packed into the matrix.
    thread_local std::vector<long double> computed;
    try {
        for (std::uint64_t pos = chunks.Begin(c), end = chunks.End(c); pos < end && !piece.Stopping();) {
            const auto [first, second] = matrix.GetPairOrder().At(pos);
            const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(end - pos, StorePairs));
            computed.resize(std::max(computed.size(), wanted));
            const std::size_t got = measure.ComputeRun(first, second, wanted, computed.data());
            matrix.Store(pos, computed.data(), got);
            chunks.Stored(c, got);
            pos += got;
            piece.Tick();
        }
    } catch (...) {
        chunks.Failed(c, std::current_exception());
        chunks.Release(c);
        throw;
    }
    chunks.Release(c);
}

void TPairRunner::RunAll(unsigned threads, const TPairProgress& progress)
{
    matrix.RequirePairs();
    const std::uint64_t pairCount = matrix.GetPairCount();
    if (matrix.GetPairsDone() == pairCount)
        return;
    TPairChunks chunks(matrix.GetPairsDone(), pairCount, ChunkSize());
    TRunOptions options;
    options.Threads = threads;
    options.ThreadSafe = measure.IsThreadSafe();
    if (progress)
        options.Progress = [&progress, &chunks] { progress(chunks.PairsDone()); };
    TParallelRunner runner(
        chunks.Count(), [this, &chunks](TParallelRunner::TPiece& piece) { WorkOnChunk(chunks, piece); },
        std::move(options));
    // The pairs done without a gap stay; the rest read 0 again, like pairs
    // Step has not reached.
    const auto settle = [&] {
        const std::uint64_t doneTo = chunks.DoneTo(chunks.FirstUnfinished());
        matrix.Clear(doneTo, std::max(doneTo, chunks.EndOfFirst(runner.Begun())));
        matrix.MoveCursor(doneTo);
    };
    try {
        runner.Run();
    } catch (...) {
        settle();
        throw;
    }
    settle();
    if (matrix.GetPairsDone() < pairCount)
        throw std::logic_error("calculation stopped without an error");
    if (progress)
        progress(pairCount);
}
