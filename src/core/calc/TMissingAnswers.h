#pragma once
// How a calculator treats missing answers (NaN values).
#include <cstdint>

struct TMissingAnswers {
    // Left out pair by pair (PairwiseMeasures); otherwise every value takes
    // part as it is.
    bool Pairwise = false;
    // With Pairwise: a pair that shares fewer answered items has no value.
    std::uint32_t MinItems = 2;
};
