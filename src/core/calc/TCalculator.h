#pragma once
// Compares every pair of persons, one pair per Step, and keeps the results.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <stop_token>
#include <utility>
#include <vector>

#include "calc/EFloatingPointError.h"
#include "calc/EItemOutOfRange.h"
#include "calc/TCalcOptions.h"
#include "calc/TPairValues.h"
#include "calc/TPerson.h"

class TPairChunks;

class TCalculator {
public:
    // Throws EItemOutOfRange when some item index is not a position in
    // some person's values.
    TCalculator(TPersonList persons, std::vector<std::int32_t> items, TPairStore store = TPairStore::Matrix);
    virtual ~TCalculator();
    TCalculator(const TCalculator&) = delete;
    TCalculator& operator=(const TCalculator&) = delete;

    // Computes the next pair in pair order, (0,1), (0,2), ..., (0,n-1),
    // (1,2), ...; nothing once every pair is done. An error from Compute
    // leaves the pair at 0, and the next Step tries the same pair again.
    // Not while a TPairsAhead works on the calculator.
    void Step();

    using TProgress = std::function<void(std::uint64_t pairsDone)>;
    // Runs every pair not yet computed, split between `threads` threads
    // (0: every core), with exactly the results of calling Step until done;
    // Compute is then called from several threads at once. `progress` is
    // called on the calling thread now and then with the number of pairs
    // done, and once more with GetPairCount() at the end. On an error the
    // run stops at the first failing pair: every pair before it is stored,
    // pairs after it read 0, the next Step computes it, and the error is
    // rethrown. An exception from `progress` stops the run the same way at
    // the first pair not done. One thread only when !IsThreadSafe().
    void RunAll(unsigned threads = 0, const TProgress& progress = {});

    // Computes `count` consecutive pairs in pair order, from (first, second)
    // on (first < second < n), into out[0..count), without storing them:
    // the very values that Step and RunAll store. Returns how many pairs it
    // computed before one whose computation fails; when the very first one
    // fails, throws its error. May be called from several threads at once,
    // and also when the calculator keeps no pairs.
    std::size_t ComputeRun(std::uint32_t first, std::uint32_t second, std::size_t count, long double* out);

    // Whether the calculator keeps the matrix (TPairStore::Matrix); without
    // it, Step and RunAll throw std::logic_error and GetValue reads 0 off
    // the diagonal.
    bool KeepsPairs() const { return keepsPairs; }

    // Whether Compute and ComputePairs may run on several threads at once,
    // as RunAll and TPairsAhead run them. True for the measures.
    virtual bool IsThreadSafe() const { return true; }

    // 1 on the diagonal, 0 for a pair after the cursor (not computed yet)
    // or an index outside 0..n-1, the pair's similarity otherwise. Symmetric.
    long double GetValue(int i, int j) const;
    // GetValue(c, row) for c in [begin, end), into out[c - begin]: the
    // stored pairs read in turn, without working out each one's place.
    void GetRowValues(int row, int begin, int end, long double* out) const;
    // n(n-1)/2, exact for every n.
    std::uint64_t GetPairCount() const { return pairCount; }
    std::int32_t GetPersonCount() const { return static_cast<std::int32_t>(personCount); }
    const TPersonList& GetPersons() const { return persons; }
    const std::vector<std::int32_t>& GetItems() const { return items; }
    // Pairs computed so far: the first ones in pair order.
    std::uint64_t GetPairsDone() const { return pairsDone; }
    // Pairs computed so far that have no value (NaN), which only a
    // calculation that leaves missing answers out gives.
    std::uint64_t GetPairsWithoutValue() const;

    static long double Abs(long double x);

    // The measure of persons a and b over the items.
    virtual long double Compute(const TPerson& a, const TPerson& b) = 0;

protected:
    // Computes `count` consecutive pairs in pair order, from (first, second)
    // on, into out[0..count). Stops before a pair whose computation fails
    // and returns how many pairs it stored; when the very first pair fails,
    // it throws that pair's error instead. Called from several threads at
    // once by RunAll. This one computes a single pair with Compute; the
    // measures override it with loops over many pairs.
    virtual std::size_t ComputePairs(std::uint32_t first, std::uint32_t second, std::size_t count, long double* out);

    // What one pair of ComputePairs costs, in item terms of the plain loops:
    // sets how many pairs a thread of RunAll takes at once. The number of
    // items here.
    virtual std::uint64_t TermsPerPair() const;

    // For a block of pairs that raised a floating-point flag: computes the
    // pairs again one at a time, from (first, second) on, with
    // computePair(first, second, value), which returns error flags of its
    // own (0 for none), and stops before the first pair that fails, as
    // ComputePairs does.
    std::size_t
    RecomputeUntilFailure(std::uint32_t first, std::uint32_t second, std::size_t count, long double* out,
                          const std::function<int(std::uint32_t, std::uint32_t, long double&)>& computePair) const;

    // ComputePairs for measures that take one pair at a time: `count` pairs
    // from (first, second) on, in pair order, with the flags read once for
    // the block and the block recomputed up to its first failing pair when
    // one was raised.
    std::size_t ComputeEachPair(std::uint32_t first, std::uint32_t second, std::size_t count, long double* out,
                                const std::function<long double(std::uint32_t, std::uint32_t)>& computePair) const;

private:
    friend class TPairsAhead;
    class TProgressReport;

    // `threads`, or the number of cores for 0.
    static unsigned ThreadsFor(unsigned threads);
    // The pairs that a thread takes at once.
    std::uint64_t ChunkSize() const;

    // Pair order: position of pair (first, second), first < second < n;
    // the pair at a position; the pair after (first, second).
    std::uint64_t PairIndex(std::uint64_t first, std::uint64_t second) const;
    std::pair<std::uint32_t, std::uint32_t> PairAt(std::uint64_t index) const;
    void NextPair(std::uint32_t& first, std::uint32_t& second) const;
    // Throws std::logic_error when the calculator keeps no pairs.
    void RequirePairs() const;

    // The threads of RunAll take chunks until none is left; then the
    // outcome is settled: the pairs done without a gap stay, the rest read
    // 0, and the first error is rethrown.
    void RunChunks(TPairChunks& chunks, unsigned threads, TProgressReport& report);
    // Takes chunks and stores their pairs until none is left or `stop` is
    // requested; a piece of ComputePairs is never cut short.
    void WorkOnChunks(TPairChunks& chunks, TProgressReport* report, std::stop_token stop = {});
    void Settle(const TPairChunks& chunks, TProgressReport& report);

    TPersonList persons;
    std::vector<std::int32_t> items;
    std::uint32_t personCount = 0;
    std::uint64_t pairCount = 0;
    bool keepsPairs = true;
    // Upper triangle, n(n-1)/2 values in pair order; none without the matrix.
    TPairValues results;
    // The position in pair order of the pair that the next Step computes.
    std::uint64_t pairsDone = 0;
    // Pairs computed ahead of the cursor by Step, handed out one per Step.
    std::vector<long double> ahead;
    std::uint64_t aheadStart = 0;
    std::uint64_t aheadCount = 0;
};
