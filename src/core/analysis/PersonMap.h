#pragma once
// A map of the persons: classical (Torgerson) multidimensional scaling of
// the distances to two dimensions, so that persons far apart in the matrix
// lie far apart on the map.
#include <cstdint>
#include <vector>

#include "analysis/TAnalysisRun.h"
#include "analysis/TDistanceMatrix.h"

struct TPersonMap {
    // Each person's place: x on the first axis, y on the second.
    std::vector<double> X;
    std::vector<double> Y;
    // The two largest eigenvalues of B = -1/2 J D^2 J (J centres), and each
    // one's share of the total variance trace(B) = the sum of d^2 over the
    // pairs / n; 0 for an axis whose eigenvalue is not positive.
    double Eigenvalues[2] = {0, 0};
    double ExplainedShares[2] = {0, 0};
    // Whether both eigenvalues met the accuracy asked for before the
    // iteration's limit.
    bool Converged = true;
};

// The map of `distances` (ClusterDistance applies). Lanczos iteration with
// full reorthogonalisation on B, one pass over the pairs per step and a
// few hundred vectors of n doubles at most; no n x n matrix is formed.
// Each axis is signed so that its largest coordinate (the first of equal
// size) is positive. The products run on `threads` threads (0: every core)
// through the parallel runner, with the same result on any number.
// Throws EAnalysisStopped when `run` is stopped.
TPersonMap ClassicalScaling(const TDistanceMatrix& distances, TAnalysisRun run = {}, unsigned threads = 0);
