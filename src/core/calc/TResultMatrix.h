#pragma once
// The similarities of every pair of n persons as far as they are computed:
// the pairs before the cursor (GetPairsDone) in pair order hold their
// values, every later pair reads 0. Pairs at and after the cursor may be
// stored while others read, and count once the cursor has moved over them.
#include <cstddef>
#include <cstdint>

#include "calc/TCalcOptions.h"
#include "calc/TPairOrder.h"
#include "calc/TPairValues.h"

class TResultMatrix {
public:
    // Without TPairStore::Matrix it keeps no values: GetValue reads 0 off
    // the diagonal, and RequirePairs throws.
    TResultMatrix(std::uint32_t persons, TPairStore store);
    TResultMatrix(const TResultMatrix&) = delete;
    TResultMatrix& operator=(const TResultMatrix&) = delete;

    bool KeepsPairs() const { return keepsPairs; }
    // Throws std::logic_error when it keeps no values.
    void RequirePairs() const;
    const TPairOrder& GetPairOrder() const { return order; }
    std::uint64_t GetPairCount() const { return order.PairCount(); }

    // 1 on the diagonal, 0 for a pair at or after the cursor or an index
    // outside 0..n-1, the pair's similarity otherwise. Symmetric.
    long double GetValue(int i, int j) const;
    // GetValue(c, row) for c in [begin, end), into out[c - begin]: the
    // stored pairs read in turn, without working out each one's place.
    void GetRowValues(int row, int begin, int end, long double* out) const;
    // GetValue(c, r) into out[(r - rowBegin) * stride + (c - colBegin)] for
    // every r in [rowBegin, rowEnd) and c in [colBegin, colEnd), both ranges
    // within 0..n-1; the diagonal (c == r) is left as it is. The stored pairs
    // are read in runs: left of the diagonal the band's rows of one column
    // lie one after another, right of it the columns of one row.
    void GetTile(int rowBegin, int rowEnd, int colBegin, int colEnd, long double* out, std::size_t stride) const;
    // The cursor: pairs done so far, the first ones in pair order.
    std::uint64_t GetPairsDone() const { return pairsDone; }
    // Pairs done so far that have no value (NaN).
    std::uint64_t GetPairsWithoutValue() const;

    // Stores the values of pairs [first, first + count) in pair order, none
    // before the cursor; may be called from several threads at once for
    // different pairs.
    void Store(std::uint64_t first, const long double* values, std::uint64_t count);
    // Pairs [first, last) read 0 again.
    void Clear(std::uint64_t first, std::uint64_t last);
    // The pairs before `pairs` are done, with the values stored.
    void MoveCursor(std::uint64_t pairs) { pairsDone = pairs; }

private:
    TPairOrder order;
    bool keepsPairs;
    // Upper triangle, n(n-1)/2 values in pair order; none without the matrix.
    TPairValues values;
    std::uint64_t pairsDone = 0;
};
