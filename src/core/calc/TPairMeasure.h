#pragma once
// A measure of how alike two persons are, over the items: the value of one
// pair (Compute) and of many consecutive pairs at once (ComputeRun), on
// several threads at once where IsThreadSafe. It keeps no pairs; a
// TResultMatrix does, filled by a TPairRunner.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "calc/EFloatingPointError.h"
#include "calc/EItemOutOfRange.h"
#include "calc/TPairOrder.h"
#include "calc/TPerson.h"

// Told of the pairs done now and then while a run goes on.
using TPairProgress = std::function<void(std::uint64_t pairsDone)>;

class TPairMeasure {
public:
    // Throws EItemOutOfRange when some item index is not a position in
    // some person's values.
    TPairMeasure(TPersonList persons, std::vector<std::int32_t> items);
    virtual ~TPairMeasure();
    TPairMeasure(const TPairMeasure&) = delete;
    TPairMeasure& operator=(const TPairMeasure&) = delete;

    // The measure of persons a and b over the items.
    virtual long double Compute(const TPerson& a, const TPerson& b) = 0;

    // Computes `count` consecutive pairs in pair order, from (first, second)
    // on (first < second < n), into out[0..count): the very values that a
    // calculator's Step and RunAll store. Returns how many pairs it computed
    // before one whose computation fails; when the very first one fails,
    // throws its error. May be called from several threads at once.
    std::size_t ComputeRun(std::uint32_t first, std::uint32_t second, std::size_t count, long double* out);

    // Whether Compute and ComputeRun may run on several threads at once.
    // True for the measures.
    virtual bool IsThreadSafe() const { return true; }

    // What one pair of ComputeRun costs, in item terms of the plain loops.
    std::uint64_t GetTermsPerPair() const { return TermsPerPair(); }

    // n(n-1)/2, exact for every n.
    std::uint64_t GetPairCount() const { return order.PairCount(); }
    std::int32_t GetPersonCount() const { return static_cast<std::int32_t>(order.Persons()); }
    const TPairOrder& GetPairOrder() const { return order; }
    const TPersonList& GetPersons() const { return persons; }
    const std::vector<std::int32_t>& GetItems() const { return items; }

    static long double Abs(long double x);

protected:
    // Computes `count` consecutive pairs in pair order, from (first, second)
    // on, into out[0..count). Stops before a pair whose computation fails
    // and returns how many pairs it stored; when the very first pair fails,
    // it throws that pair's error instead. Called from several threads at
    // once. This one computes a single pair with Compute; the measures
    // override it with loops over many pairs.
    virtual std::size_t ComputePairs(std::uint32_t first, std::uint32_t second, std::size_t count, long double* out);

    // What one pair of ComputePairs costs, in item terms of the plain loops:
    // sets how many pairs a thread takes at once. The number of items here.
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
    TPersonList persons;
    std::vector<std::int32_t> items;
    TPairOrder order;
};
