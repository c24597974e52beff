#include "calc/TPairsAhead.h"

#include <algorithm>
#include <exception>
#include <system_error>

#include "calc/TCalculator.h"

TPairsAhead::TPairsAhead(TCalculator& calc, unsigned threads)
    : calculator(calc), chunks(calc.pairsDone, calc.pairCount, calc.ChunkSize())
{
    calculator.RequirePairs();
    // Step's own buffer would be out of date once the cursor moves here.
    calculator.aheadCount = 0;
    threads = calculator.IsThreadSafe() ? TCalculator::ThreadsFor(threads) : 1;
    const auto wanted = static_cast<unsigned>(std::min<std::uint64_t>(threads, chunks.Count()));
    workers.reserve(wanted);
    for (unsigned t = 0; t < wanted; ++t) {
        {
            std::lock_guard lock(mutex);
            ++running;
        }
        try {
            workers.emplace_back([this](std::stop_token stop) {
                calculator.WorkOnChunks(chunks, nullptr, stop);
                WorkerDone();
            });
        } catch (const std::system_error&) {
            WorkerDone();
            if (workers.empty())
                throw;
            break;  // go on with the threads there are
        }
    }
}

TPairsAhead::~TPairsAhead()
{
    Stop();
}

void TPairsAhead::WorkerDone()
{
    std::lock_guard lock(mutex);
    --running;
    finished.notify_all();
}

bool TPairsAhead::WaitUntil(std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock lock(mutex);
    return finished.wait_until(lock, deadline, [this] { return running == 0; });
}

unsigned TPairsAhead::GetRunningWorkers()
{
    std::lock_guard lock(mutex);
    return running;
}

std::uint64_t TPairsAhead::Reveal()
{
    std::uint64_t& cursor = calculator.pairsDone;
    while (cursor < calculator.pairCount) {
        const std::uint64_t c = chunks.ChunkOf(cursor);
        // Read first: once the chunk is released, what it stored is final.
        const bool released = chunks.Released(c);
        cursor = chunks.Begin(c) + chunks.StoredIn(c);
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
    for (std::jthread& worker : workers)
        worker.request_stop();
}

void TPairsAhead::Stop()
{
    RequestStop();
    workers.clear();  // joins
}
