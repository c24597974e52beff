/*
 * Hands out piece numbers through one atomic counter that every worker takes from in turn: the
 * calling thread as worker 0, helper threads from 1. A failing piece records the lowest failed
 * number, and Stopping compares against it, so later pieces are skipped while earlier ones go on.
 * Helpers signal the condition variable as they end; the calling thread waits on it and alone
 * calls the progress function. Run, or Start followed by Finish, ends in Settle, which chooses the
 * exception to throw or tells whether every piece ran.
 */
#include "run/TParallelRunner.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace {

// Helper threads a run may start, for tests; negative: as many as it likes.
std::atomic<int> StartsAllowed{-1};

}  // namespace

bool TParallelRunner::TPiece::Stopping()
{
    // A piece told to stop is recorded as cut short at its number; Settle sees the lowest such
    // number.
    if (!runner.Stopping(index))
        return false;
    runner.CutShort(index);
    return true;
}

void TParallelRunner::TPiece::Tick()
{
    // Only worker 0 ticks, because progressError and lastTick are touched on the calling thread
    // alone.
    if (worker == 0)
        runner.Tick();
}

TParallelRunner::TFailingStarts::TFailingStarts(unsigned started)
{
    // The limit is process-wide: it applies to the StartHelpers of every runner while this object
    // lives.
    StartsAllowed.store(static_cast<int>(started));
}

TParallelRunner::TFailingStarts::~TFailingStarts()
{
    StartsAllowed.store(-1);
}

unsigned TParallelRunner::ThreadsFor(unsigned threads)
{
    // hardware_concurrency may report 0, hence at least one.
    return threads != 0 ? threads : std::max(1u, std::thread::hardware_concurrency());
}

// Threads are capped at count: 8 cores and 3 pieces give 3, 0 pieces give 0, and without
// ThreadSafe there is 1 (or 0). The initializer reads this->options because the parameter has been
// moved from by then.
TParallelRunner::TParallelRunner(std::size_t count, TWork work, TRunOptions options)
    : count(count),
      work(std::move(work)),
      options(std::move(options)),
      threads(static_cast<unsigned>(
          std::min<std::size_t>(this->options.ThreadSafe ? ThreadsFor(this->options.Threads) : 1, count)))
{
}

TParallelRunner::~TParallelRunner()
{
    Stop();
}

bool TParallelRunner::Run()
{
    // The calling thread is one of the threads, so one helper fewer is started.
    if (threads > 1)
        StartHelpers(threads - 1);
    return Finish();
}

unsigned TParallelRunner::Start()
{
    // Start leaves the calling thread to the caller, so it starts a helper for every thread.
    return StartHelpers(threads);
}

unsigned TParallelRunner::StartHelpers(unsigned wanted)
{
    unsigned started = 0;
    helpers.reserve(helpers.size() + wanted);
    for (; started < wanted; ++started) {
        {
            // running is raised before the thread exists, so a waiter never sees 0 while a helper
            // is about to start; a failed start lowers it again.
            std::lock_guard lock(mutex);
            ++running;
        }
        try {
            const int allowed = StartsAllowed.load();
            // Throws the same std::system_error that std::thread throws when the system cannot
            // start a thread.
            if (allowed >= 0 && started >= static_cast<unsigned>(allowed))
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            const unsigned worker = static_cast<unsigned>(helpers.size()) + 1;
            helpers.emplace_back([this, worker] {
                Work(worker);
                std::lock_guard lock(mutex);
                --running;
                changed.notify_all();
            });
        } catch (const std::system_error&) {
            std::lock_guard lock(mutex);
            --running;
            break;  // go on with the threads there are
        }
    }
    return started;
}

void TParallelRunner::Work(unsigned worker)
{
    for (;;) {
        // fetch_add gives each number to one worker only. next runs past count as each worker
        // takes one number too many, which Begun clamps.
        const std::size_t index = next.fetch_add(1);
        if (index >= count)
            return;
        if (Stopping(index)) {
            skipped.store(true);
            return;
        }
        TPiece piece(*this, index, worker);
        try {
            work(piece);
        } catch (...) {
            Fail(index, std::current_exception());
        }
        if (worker == 0) {
            Tick();
        } else if (options.ProgressInterval.count() == 0) {
            std::lock_guard lock(mutex);
            ++ended;
            changed.notify_all();
        }
    }
}

bool TParallelRunner::Stopping(std::size_t index) const
{
    // With failedAt 5, piece 3 is still begun and piece 7 is not.
    return stopping.load() || options.Stop.stop_requested() || index > failedAt.load();
}

void TParallelRunner::Fail(std::size_t index, std::exception_ptr error)
{
    std::lock_guard lock(mutex);
    // The lowest number is kept: if piece 7 fails and then piece 4, the error of piece 4 is kept.
    if (index < failedAt.load()) {
        failure = std::move(error);
        failedAt.store(index);
    }
}

void TParallelRunner::CutShort(std::size_t index)
{
    std::lock_guard lock(mutex);
    cutShortAt = std::min(cutShortAt, index);
}

void TParallelRunner::Tick()
{
    if (!options.Progress || progressError)
        return;
    const auto now = std::chrono::steady_clock::now();
    // A zero interval always passes this test.
    if (now - lastTick < options.ProgressInterval)
        return;
    lastTick = now;
    try {
        options.Progress();
    } catch (...) {
        progressError = std::current_exception();
        stopping.store(true);
    }
}

void TParallelRunner::WaitForHelpers()
{
    std::unique_lock lock(mutex);
    std::size_t seen = ended;
    while (running > 0) {
        // With a zero interval the thread wakes after each piece a helper ends; otherwise once per
        // interval. Tick runs unlocked, so helpers are not held up by the progress function.
        if (options.ProgressInterval.count() == 0)
            changed.wait(lock, [&] { return running == 0 || ended != seen; });
        else
            changed.wait_for(lock, options.ProgressInterval, [&] { return running == 0; });
        seen = ended;
        lock.unlock();
        Tick();
        lock.lock();
    }
}

bool TParallelRunner::Finish()
{
    Work(0);
    WaitForHelpers();
    helpers.clear();  // joins
    return Settle();
}

bool TParallelRunner::Settle()
{
    std::lock_guard lock(mutex);
    // A piece's error comes first unless a piece before it was cut short by a stop; then the
    // progress function's exception comes before it.
    if (failure && failedAt.load() < cutShortAt)
        std::rethrow_exception(failure);
    if (progressError)
        std::rethrow_exception(progressError);
    if (failure)
        std::rethrow_exception(failure);
    // Every piece ran unless the run stopped before one was begun or while
    // one was at work.
    return cutShortAt == std::numeric_limits<std::size_t>::max() && !skipped.load();
}

unsigned TParallelRunner::RunningHelpers()
{
    std::lock_guard lock(mutex);
    return running;
}

bool TParallelRunner::WaitUntil(std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock lock(mutex);
    return changed.wait_until(lock, deadline, [this] { return running == 0; });
}

void TParallelRunner::RequestStop()
{
    stopping.store(true);
}

void TParallelRunner::Stop()
{
    RequestStop();
    // Settle is not called, so the errors of the run are dropped.
    helpers.clear();  // joins
}

std::size_t TParallelRunner::Begun() const
{
    return std::min(next.load(), count);
}
