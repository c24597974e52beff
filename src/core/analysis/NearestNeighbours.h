#pragma once
// For every person, its k most similar others, from every pair of a
// calculator but without the matrix: the memory grows with the persons
// times k, not with the pairs.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "analysis/TTopNeighbours.h"
#include "calc/TPairMeasure.h"

// The k most similar others of each person, persons in file order, each
// list highest first with equal values in file order; every other person
// when k >= n - 1. A pair without a value (NaN) ranks nowhere.
//
// Every pair is computed once, with the measure's own loops, so each value
// is bit for bit the one a calculator's matrix holds for the pair; a
// calculator need not keep pairs (TPairStore::None). The pairs are split in
// square tiles among `threads` threads (0: every core; one when the measure
// is not thread safe); the outcome does not depend on the split. `progress`
// is called on the calling thread now and then with the number of pairs
// done, and once more with GetPairCount() at the end. The error of a failing
// pair (of the first tile in row order that fails), or an exception from
// `progress`, stops the run and reaches the caller. `pairsWithoutValue`,
// when given, receives how many pairs had no value.
std::vector<std::vector<TNeighbour>> FindNearestNeighbours(TPairMeasure& measure, std::size_t k, unsigned threads = 0,
                                                           const TPairProgress& progress = {},
                                                           std::uint64_t* pairsWithoutValue = nullptr);

// The same for the pairs across a split only: persons [0, split) with
// persons [split, n), each pair (i, j) with i < split <= j computed once as
// above. Every person's list holds its best k of those pairs (a person of
// the first part hears only of the second part and the other way round),
// for a search whose pairs are shared out among calculators on parts of the
// persons. `progress` counts these pairs, split * (n - split) at the end.
std::vector<std::vector<TNeighbour>> FindNearestNeighboursAcross(TPairMeasure& measure, std::uint32_t split,
                                                                 std::size_t k, unsigned threads = 0,
                                                                 const TPairProgress& progress = {},
                                                                 std::uint64_t* pairsWithoutValue = nullptr);
