#pragma once
// The fixed-decimal text of an exact value: the value rounded once at the
// last shown decimal, halves away from zero, from a long double that is
// the exact value correctly rounded and a comparison of the exact value
// with a fraction, which decides wherever the long double lies too close
// to a half of the last decimal to tell by itself.
#include <functional>
#include <string>
#include <string_view>

#include "calc/TBigInt.h"

// sign(|exact value| - b / d).
using TCompareAbs = std::function<int(const TBigInt& b, const TBigInt& d)>;

// Appends the text of a value with |value| < 2^62 at 0 to 18 decimals:
// an optional minus sign (never for a text of zeros), the integer digits,
// then the bytes of `separator` and the decimals when decimals > 0.
// `value` is the exact value correctly rounded to long double (or exactly
// it); `compare` is called only when that does not tell.
void AppendExactFixed(std::string& out, long double value, int decimals, std::string_view separator,
                      const TCompareAbs& compare);
