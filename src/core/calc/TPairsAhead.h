#pragma once
// Computes the pairs ahead of a calculator's cursor on worker threads, in
// chunks in pair order, while the owner moves the cursor over the pairs
// that are ready with Reveal: the pairs come out in their order, exactly as
// Step would give them, with the speed of all cores. Destroying it stops the
// workers and waits for them.
#include <chrono>
#include <cstdint>
#include <memory>

#include "calc/TPairChunks.h"
#include "run/TParallelRunner.h"

class TCalculator;
class TPairRunner;

class TPairsAhead {
public:
    // Starts `threads` workers (0: one per core, 1 when the calculator is
    // not thread safe) on the pairs from the cursor on. Throws
    // std::system_error when pairs are left and not one thread can be
    // started, std::logic_error when the calculator keeps no pairs. The
    // calculator must outlive this, and nothing else may move
    // its cursor or compute its pairs meanwhile.
    explicit TPairsAhead(TCalculator& calculator, unsigned threads = 0);
    ~TPairsAhead();
    TPairsAhead(const TPairsAhead&) = delete;
    TPairsAhead& operator=(const TPairsAhead&) = delete;

    // Returns when every worker has finished, or at `deadline`; true when
    // every worker has finished.
    bool WaitUntil(std::chrono::steady_clock::time_point deadline);
    // Moves the calculator's cursor over the pairs computed without a gap
    // and returns it. Once the cursor stands on a pair whose computation
    // failed, throws that pair's error; the cursor stays on that pair, as
    // after a failing Step.
    std::uint64_t Reveal();
    // Asks the workers to stop after the piece they are on; returns at once.
    void RequestStop();
    // Stops the workers and waits for them. The cursor stays where it is.
    void Stop();
    // Workers still at work.
    unsigned GetRunningWorkers();

private:
    TPairRunner& pairs;
    TPairChunks chunks;
    // Last, so that the workers are joined before anything they use goes.
    std::unique_ptr<TParallelRunner> runner;
};
