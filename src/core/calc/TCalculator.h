#pragma once
// A measure together with the matrix of its pairs: compares every pair of
// persons, one pair per Step or all at once, and keeps the results. The
// measure (TPairMeasure, which the calculators of the measures override),
// the result matrix (TResultMatrix) and the runner that fills it
// (TPairRunner) are classes of their own; this is their common face.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "calc/TCalcOptions.h"
#include "calc/TPairMeasure.h"
#include "calc/TPairRunner.h"
#include "calc/TResultMatrix.h"

class TCalculator : public TPairMeasure {
public:
    // Throws EItemOutOfRange when some item index is not a position in
    // some person's values.
    TCalculator(TPersonList persons, std::vector<std::int32_t> items, TPairStore store = TPairStore::Matrix);
    ~TCalculator() override;

    // Computes the next pair in pair order, (0,1), (0,2), ..., (0,n-1),
    // (1,2), ...; nothing once every pair is done. An error from Compute
    // leaves the pair at 0, and the next Step tries the same pair again.
    // Not while a TPairsAhead works on the calculator.
    void Step() { runner.Step(); }

    using TProgress = TPairProgress;
    // Runs every pair not yet computed, split between `threads` threads
    // (0: every core), with exactly the results of calling Step until done;
    // Compute is then called from several threads at once. `progress` is
    // called on the calling thread now and then with the number of pairs
    // done, and once more with GetPairCount() at the end. On an error the
    // run stops at the first failing pair: every pair before it is stored,
    // pairs after it read 0, the next Step computes it, and the error is
    // rethrown. An exception from `progress` stops the run the same way at
    // the first pair not done. One thread only when !IsThreadSafe().
    void RunAll(unsigned threads = 0, const TProgress& progress = {}) { runner.RunAll(threads, progress); }

    // Whether the calculator keeps the matrix (TPairStore::Matrix); without
    // it, Step and RunAll throw std::logic_error and GetValue reads 0 off
    // the diagonal.
    bool KeepsPairs() const { return matrix.KeepsPairs(); }

    // 1 on the diagonal, 0 for a pair after the cursor (not computed yet)
    // or an index outside 0..n-1, the pair's similarity otherwise. Symmetric.
    long double GetValue(int i, int j) const { return matrix.GetValue(i, j); }
    // GetValue(c, row) for c in [begin, end), into out[c - begin]: the
    // stored pairs read in turn (TResultMatrix::GetRowValues).
    void GetRowValues(int row, int begin, int end, long double* out) const
    {
        matrix.GetRowValues(row, begin, end, out);
    }
    // GetValue(c, r) for a band of rows and columns at once, the stored
    // pairs read in runs (TResultMatrix::GetTile).
    void GetTile(int rowBegin, int rowEnd, int colBegin, int colEnd, long double* out, std::size_t stride) const
    {
        matrix.GetTile(rowBegin, rowEnd, colBegin, colEnd, out, stride);
    }
    // Pairs computed so far: the first ones in pair order.
    std::uint64_t GetPairsDone() const { return matrix.GetPairsDone(); }
    // Pairs computed so far that have no value (NaN), which only a
    // calculation that leaves missing answers out gives.
    std::uint64_t GetPairsWithoutValue() const { return matrix.GetPairsWithoutValue(); }

    const TResultMatrix& GetMatrix() const { return matrix; }
    // The runner that fills the matrix, for work on other threads
    // (TPairsAhead).
    TPairRunner& GetRunner() { return runner; }

private:
    TResultMatrix matrix;
    TPairRunner runner;
};
