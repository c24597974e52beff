#pragma once
// Runs numbered pieces of work, 0..count-1, on several threads: the one
// place in the core where threads are started.
//
// Pieces are begun in the order of their numbers. A piece that throws has
// failed: no piece after it is begun, and those at work are asked to end
// early, while every piece before it runs to its end. A stop (asked for, or
// an exception from the progress function) keeps every piece not yet begun
// from beginning and asks those at work to end early.
//
// Blocking use: Run, where the calling thread works on the pieces too and
// ticks the progress function now and then. In the background: Start, then
// WaitUntil and RunningHelpers while the caller does other things, then
// Finish or Stop.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

struct TRunOptions {
    // Threads at work, the calling thread of Run among them; 0: one per core.
    unsigned Threads = 0;
    // False: the work must not run on several threads at once; one thread.
    bool ThreadSafe = true;
    // A stop asked for from outside.
    std::stop_token Stop;
    // Called on the calling thread of Run (or Finish) at most once per
    // interval, between pieces, from TPiece::Tick, and while it waits for
    // the other threads; with a zero interval after every piece. An
    // exception from it stops the run.
    std::function<void()> Progress;
    std::chrono::milliseconds ProgressInterval{100};
};

class TParallelRunner {
public:
    // What a piece of work is told while it runs.
    class TPiece {
    public:
        TPiece(TParallelRunner& runner, std::size_t index, unsigned worker)
            : runner(runner), index(index), worker(worker)
        {
        }
        std::size_t Index() const { return index; }
        // The thread it runs on: 0 for the calling thread, from 1 for the
        // helpers; below Workers().
        unsigned Worker() const { return worker; }
        // Whether the piece should end now: a piece before it failed, or the
        // run is stopping. A piece that returns after this said true counts
        // as cut short.
        bool Stopping();
        // Ticks the progress function when the piece runs on the calling
        // thread of Run and the interval has passed; nothing elsewhere.
        void Tick();

    private:
        TParallelRunner& runner;
        const std::size_t index;
        const unsigned worker;
    };
    using TWork = std::function<void(TPiece& piece)>;

    TParallelRunner(std::size_t count, TWork work, TRunOptions options = {});
    // Stops the run and waits for its threads.
    ~TParallelRunner();
    TParallelRunner(const TParallelRunner&) = delete;
    TParallelRunner& operator=(const TParallelRunner&) = delete;

    // The threads that `threads` means: the number of cores for 0.
    static unsigned ThreadsFor(unsigned threads);

    // Runs the pieces on up to Threads threads, the calling thread among
    // them, and fewer when a thread cannot be started, so that the work is
    // always done. True when every piece ran to its end; false when the run
    // was stopped from outside first. Throws the error of the failed piece
    // with the lowest number, unless a piece before it was cut short by a
    // stop; then, or when no piece failed, the exception of the progress
    // function, if it threw. The pieces of a run that threw from progress
    // and of one that was stopped may have been cut short or never begun.
    bool Run();

    // Starts up to Threads helper threads on the pieces and returns at once
    // with the number started: 0 when none could be.
    unsigned Start();
    // Helper threads still at work.
    unsigned RunningHelpers();
    // Waits until every helper thread has ended, or until `deadline`; true
    // when they all have.
    bool WaitUntil(std::chrono::steady_clock::time_point deadline);
    // Asks the run to stop; returns at once.
    void RequestStop();
    // Stops the run and waits for the helper threads; errors are dropped.
    void Stop();
    // After Start: the calling thread works on the pieces left, then waits
    // for the helpers and ends as Run does.
    bool Finish();

    // The threads that may work on the pieces, the calling thread included:
    // numbers for TPiece::Worker.
    unsigned Workers() const { return threads + 1; }

    // Pieces begun so far (and so far as numbers go).
    std::size_t Begun() const;

    // For tests: while one lives, helper threads after the first `started`
    // of each run fail to start as if the system had none to give.
    class TFailingStarts {
    public:
        explicit TFailingStarts(unsigned started);
        ~TFailingStarts();
        TFailingStarts(const TFailingStarts&) = delete;
        TFailingStarts& operator=(const TFailingStarts&) = delete;
    };

private:
    unsigned StartHelpers(unsigned wanted);
    // Takes pieces and runs them until none is left.
    void Work(unsigned worker);
    bool Stopping(std::size_t index) const;
    void Fail(std::size_t index, std::exception_ptr error);
    void CutShort(std::size_t index);
    void Tick();
    void WaitForHelpers();
    bool Settle();

    const std::size_t count;
    const TWork work;
    const TRunOptions options;
    const unsigned threads;

    std::atomic<std::size_t> next{0};
    std::atomic<bool> stopping{false};
    // Whether a piece was not begun for a stop or a failure.
    std::atomic<bool> skipped{false};
    // The lowest number of a failed piece; pieces after it end.
    std::atomic<std::size_t> failedAt{std::numeric_limits<std::size_t>::max()};

    std::mutex mutex;
    std::condition_variable changed;
    unsigned running = 0;  // helper threads at work
    std::size_t ended = 0;  // pieces ended on helper threads
    std::exception_ptr failure;  // of the piece at failedAt
    std::size_t cutShortAt = std::numeric_limits<std::size_t>::max();

    // Used on the calling thread only.
    std::exception_ptr progressError;
    std::chrono::steady_clock::time_point lastTick = std::chrono::steady_clock::now();

    // Last, so that the helpers are joined before anything they use goes.
    std::vector<std::jthread> helpers;
};
