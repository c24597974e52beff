#pragma once
// The measures' exact values, compared with fractions and rounded to long
// double correctly (to nearest, ties to even), from the integers they are
// made of:
//   tendency: r = Num / sqrt(Rad), Rad > 0;
//   value:    s = 1 / (1 + sqrt(N) / U), N >= 0, U > 0 (U^2 given).
// Every decision is an exact comparison of integers; floating point only
// proposes the candidate that the comparisons confirm or move.
#include <cstddef>

#include "calc/TBigInt.h"

namespace ExactRounding {

// sign(|r| - b / d) and sign(s - b / d), for b >= 0 and d > 0.
int CompareTendency(const TBigInt& num, const TBigInt& rad, const TBigInt& b, const TBigInt& d);
int CompareValue(const TBigInt& n, const TBigInt& uSquared, const TBigInt& b, const TBigInt& d);

// r and s rounded once. Rad > 0.
long double RoundTendency(const TBigInt& num, const TBigInt& rad);
long double RoundValue(const TBigInt& n, const TBigInt& uSquared);

// The same for numbers that 128 bits hold (|num| < 2^127, rad < 2^127,
// n < 2^127, uSquared < 2^127), without big integers where the
// comparisons fit in 384 bits.
long double RoundTendency(__int128 num, unsigned __int128 rad);
// The same from 1 / sqrt(rad) within a few units of its last place (the
// product of each person's own), which saves the root and the division.
long double RoundTendency(__int128 num, unsigned __int128 rad, long double inverseRoot);
long double RoundValue(unsigned __int128 n, unsigned __int128 uSquared, long double u);

// r of one person x with `count` persons y, for integers that doubles hold
// exactly: r = (m P - Sx Sy) / sqrt(Vx Vy) for the sums of products P[t],
// the persons' sums S and spreads V = m Sxx - S^2 (0 <= V < 2^26,
// m Sxx < 2^53) and R = 1 / sqrt(V) rounded (any value where V = 0); r is 0
// where a spread is 0. Every y array and `products` are read up to the
// next multiple of 4 past count, where any finite values may lie. With
// `vectors` (only where TendencyVectorsRun()) four pairs at a time in AVX2
// and FMA, else two at a time in SSE2; the results are the same.
void RoundTendencyRow(double m, double sumX, double spreadX, double rootX, const double* products, const double* sumsY,
                      const double* spreadsY, const double* rootsY, std::size_t count, long double* out, bool vectors);
// Whether this processor has the vector instructions (AVX2 and FMA) that
// RoundTendencyRow may take.
bool TendencyVectorsRun();

}  // namespace ExactRounding
