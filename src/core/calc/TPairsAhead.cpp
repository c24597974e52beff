/*
 * Runs a TParallelRunner whose pieces are the chunks of pairs from the calculator's cursor on,
 * each handed to the calculator's pair runner to compute and store. Reveal then walks those chunks
 * in pair order and moves the matrix cursor over each chunk's stored prefix, stopping at the first
 * chunk that is not full.
 */
#include "calc/TPairsAhead.h"

#include <exception>
#include <system_error>

#include "calc/TCalculator.h"

TPairsAhead::TPairsAhead(TCalculator& calculator, unsigned threads)
    : pairs(calculator.GetRunner()), chunks(calculator.GetPairsDone(), calculator.GetPairCount(), pairs.ChunkSize())
{
    // This throws std::logic_error before any worker exists, so nothing is left running when the
    // matrix keeps no pairs.
    calculator.GetMatrix().RequirePairs();
    // Step's own pairs would be out of date once the cursor moves here.
    pairs.ForgetLookAhead();
    TRunOptions options;
    options.Threads = threads;
    options.ThreadSafe = calculator.IsThreadSafe();
    runner = std::make_unique<TParallelRunner>(
        chunks.Count(), [this](TParallelRunner::TPiece& piece) { pairs.WorkOnChunk(chunks, piece); }, options);
    // A Start result of 0 is an error only while chunks remain; with no chunks, no thread is
    // needed.
    if (runner->Start() == 0 && chunks.Count() > 0)
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

TPairsAhead::~TPairsAhead()
{
    Stop();
}

bool TPairsAhead::WaitUntil(std::chrono::steady_clock::time_point deadline)
{
    return runner->WaitUntil(deadline);
}

unsigned TPairsAhead::GetRunningWorkers()
{
    return runner->RunningHelpers();
}

std::uint64_t TPairsAhead::Reveal()
{
    TResultMatrix& matrix = pairs.Matrix();
    std::uint64_t cursor = matrix.GetPairsDone();
    while (cursor < matrix.GetPairCount()) {
        const std::uint64_t c = chunks.ChunkOf(cursor);
        // Read first: once the chunk is released, what it stored is final.
        const bool released = chunks.Released(c);
        // The cursor goes to the end of what chunk c stored; a full chunk lets the loop carry on
        // into the next one.
        cursor = chunks.Begin(c) + chunks.StoredIn(c);
        matrix.MoveCursor(cursor);
        if (cursor < chunks.End(c)) {
            if (released && chunks.Error(c))
                std::rethrow_exception(chunks.Error(c));
            break;
        }
    }
    return cursor;
}

void TPairsAhead::RequestStop()
{
    runner->RequestStop();
}

void TPairsAhead::Stop()
{
    runner->Stop();
}
