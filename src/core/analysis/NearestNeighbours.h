#pragma once
// For every person, its k most similar others, from every pair of a
// calculator but without the matrix: the memory grows with the persons
// times k, not with the pairs.
#include <cstddef>
#include <vector>

#include "analysis/TTopNeighbours.h"
#include "calc/TCalculator.h"

// The k most similar others of each person, persons in file order, each
// list highest first with equal values in file order; every other person
// when k >= n - 1. A pair without a value (NaN) ranks nowhere.
//
// Every pair is computed once, with the calculator's own loops, so each
// value is bit for bit the one the matrix holds for the pair; the calculator
// need not keep pairs (TPairStore::None). The pairs are split in square
// tiles among `threads` threads (0: every core); the outcome does not depend
// on the split. `progress` is called on the calling thread now and then with
// the number of pairs done, and once more with GetPairCount() at the end.
// The error of a failing pair, or an exception from `progress`, stops the
// run and reaches the caller. `pairsWithoutValue`, when given, receives how
// many pairs had no value.
std::vector<std::vector<TNeighbour>> FindNearestNeighbours(TCalculator& calculator, std::size_t k, unsigned threads = 0,
                                                           const TCalculator::TProgress& progress = {},
                                                           std::uint64_t* pairsWithoutValue = nullptr);
