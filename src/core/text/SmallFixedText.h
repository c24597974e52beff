#pragma once
// The fixed-decimal text of a similarity, the short way: the same text as
// AppendFixed (NumberText.h) for |value| < 2 at 0 to 10 decimals, which is
// every value the measures give, at a fraction of the cost.
#include <cstddef>
#include <string_view>

constexpr int kSmallFixedMaxDecimals = 10;

// Bytes WriteSmallFixed writes at most: sign, one integer digit, the
// separator and the decimals.
constexpr std::size_t SmallFixedMaxBytes(int decimals, std::size_t separatorSize)
{
    return 2 + separatorSize + static_cast<std::size_t>(decimals > 0 ? decimals : 0);
}

// Writes at `out` the text AppendFixed gives for `value` at `decimals`
// decimals, with the bytes of `separator` standing for the decimal separator,
// and returns the end of it. The value is read through its bytes (a
// reference spares the copy that a value argument makes). Returns nullptr, having written nothing, when
// the short way cannot tell: |value| >= 2, a value that is not finite,
// decimals outside 0..kSmallFixedMaxDecimals, or, about once in 10^7 values
// at 10 decimals and far more rarely at fewer, a value just below a half of
// the last decimal shown.
char* WriteSmallFixed(char* out, const long double& value, int decimals, std::string_view separator);
