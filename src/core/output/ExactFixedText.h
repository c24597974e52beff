#pragma once
// The fixed-decimal text of an exact value: the value rounded once at the
// last shown decimal, halves away from zero, from a long double that is
// the exact value correctly rounded and a comparison of the exact value
// with a fraction, which decides wherever the long double lies too close
// to a half of the last decimal to tell by itself.
#include <string>
#include <string_view>

#include "calc/TBigInt.h"

namespace ExactFixedDetail {

// |value| * 10^decimals rounded, halves away from zero (Rounded), or, when
// the long double lies too close to the half Whole + 1/2 to tell, Undecided.
struct TRounding {
    unsigned __int128 Rounded = 0;
    unsigned __int128 Whole = 0;
    bool Undecided = false;
};
TRounding Round(long double value, int decimals);
void AppendDigits(std::string& out, bool negative, unsigned __int128 rounded, int decimals, std::string_view separator);
// b / d of the half Whole + 1/2 at `decimals`.
TBigInt HalfNumerator(unsigned __int128 whole);
TBigInt HalfDenominator(int decimals);

}  // namespace ExactFixedDetail

// Appends the text of a value with |value| < 2^62 at 0 to 18 decimals:
// an optional minus sign (never for a text of zeros), the integer digits,
// then the bytes of `separator` and the decimals when decimals > 0.
// `value` is the exact value correctly rounded to long double (or exactly
// it); compare(b, d) = sign(|exact value| - b / d) is called only when
// that does not tell.
template<class TCompare>
void AppendExactFixed(std::string& out, long double value, int decimals, std::string_view separator, TCompare&& compare)
{
    using namespace ExactFixedDetail;
    TRounding rounding = Round(value, decimals);
    if (rounding.Undecided) {
        const int c = compare(HalfNumerator(rounding.Whole), HalfDenominator(decimals));
        rounding.Rounded = rounding.Whole + (c >= 0 ? 1 : 0);
    }
    AppendDigits(out, value < 0, rounding.Rounded, decimals, separator);
}
