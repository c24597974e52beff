#pragma once
// Fills a result matrix with a measure's pairs in pair order: one pair per
// Step, every pair left at once on several threads (RunAll), or the chunks
// of pairs that TPairsAhead hands to its threads.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "calc/TPairChunks.h"
#include "calc/TPairMeasure.h"
#include "calc/TResultMatrix.h"
#include "run/TParallelRunner.h"

class TPairRunner {
public:
    // Both must outlive the runner.
    TPairRunner(TPairMeasure& measure, TResultMatrix& matrix);

    TPairMeasure& Measure() const { return measure; }
    TResultMatrix& Matrix() const { return matrix; }

    // Computes the pair at the cursor and moves the cursor past it; nothing
    // once every pair is done. An error from the measure leaves the pair at
    // 0 and the cursor on it. Throws std::logic_error when the matrix keeps
    // no pairs.
    void Step();
    // Runs every pair not yet done, split between `threads` threads (0:
    // every core; one when the measure is not thread safe), with exactly
    // the results of calling Step until done. `progress` is called on the
    // calling thread now and then with the number of pairs done, and once
    // more with the pair count at the end. On an error the run stops at the
    // first failing pair: every pair before it is stored, pairs after it
    // read 0, the cursor stands on it, and the error is rethrown. An
    // exception from `progress` stops the run the same way at the first pair
    // not done.
    void RunAll(unsigned threads, const TPairProgress& progress);

    // The pairs that a thread takes at once.
    std::uint64_t ChunkSize() const;
    // Computes the pairs of chunk piece.Index() of `chunks` into the matrix
    // and tells `chunks` how far it got, ending early when the piece is to
    // stop; a failure is told to `chunks` and rethrown.
    void WorkOnChunk(TPairChunks& chunks, TParallelRunner::TPiece& piece);
    // Step computes ahead of the cursor; what it has computed is forgotten
    // here, for when others move the cursor.
    void ForgetLookAhead() { aheadCount = 0; }

private:
    TPairMeasure& measure;
    TResultMatrix& matrix;
    // Pairs computed ahead of the cursor by Step, handed out one per Step.
    std::vector<long double> ahead;
    std::uint64_t aheadStart = 0;
    std::uint64_t aheadCount = 0;
};
