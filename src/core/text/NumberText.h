#pragma once
// Number <-> text with the user's decimal separator.
//
// Grammar accepted by the parsers: optional leading spaces (U+0020 only), an
// optional sign, decimal digits with at most one decimal separator (at least
// one digit or the separator), an optional exponent (E or e, optional sign,
// zero or more digits), optional trailing spaces, and nothing else. The value
// is the text's exact decimal value rounded to nearest long double; a
// magnitude that overflows long double is not a number.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "text/TNumberFormat.h"

// A text that is not a number (StrToFloat) or a format pattern that is not
// supported (FormatFloat). Text() is the offending text in UTF-8; what() is a
// short technical text, and the front ends word it for the user from Fault().
enum class TConvertFault { NotANumber, UnsupportedPattern };

class EConvertError : public std::runtime_error {
public:
    EConvertError(TConvertFault fault, std::string text)
        : std::runtime_error((fault == TConvertFault::NotANumber ? "not a number: '" : "unsupported format: '") + text +
                             "'"),
          fault(fault),
          text(std::move(text))
    {
    }
    TConvertFault Fault() const noexcept { return fault; }
    const std::string& Text() const noexcept { return text; }

private:
    TConvertFault fault;
    std::string text;
};

// Every function takes the decimal separator from the format it is given.
bool TryStrToFloat(std::u16string_view text, long double& value, TNumberFormat format);
// CP932 bytes; the same answer as converting them to UTF-16 first.
bool TryStrToFloat(std::string_view ansiText, long double& value, TNumberFormat format);

// A number written as plain decimal digits: an optional sign, at most 19
// digits with at most one decimal separator among or around them, and
// nothing else. The parsers read it as DecimalValue of its parts: Digits
// over 10^Decimals, rounded once, negated when Negative.
struct TPlainDecimal {
    std::uint64_t Digits = 0;
    std::uint8_t Decimals = 0;  // at most 19
    bool Negative = false;
};
long double DecimalValue(const TPlainDecimal& plain);
// True, with the parts in `plain`, when the CP932 bytes are a plain decimal
// and the separator is ASCII; TryStrToFloat then gives DecimalValue(plain).
bool ReadPlainDecimal(std::string_view ansiText, TNumberFormat format, TPlainDecimal& plain);

// True, with the parts in `plain`, when the text is any number of the
// grammar whose exact value is at most 19 significant digits over 10^0 to
// 10^19 (" 1.5E+3 " gives 1500, "0.250" 25 over 10^2); TryStrToFloat then
// gives DecimalValue(plain), the text's exact value rounded once. CP932
// bytes with an ASCII separator, or UTF-16.
bool ReadDecimal(std::string_view ansiText, TNumberFormat format, TPlainDecimal& plain);
bool ReadDecimal(std::u16string_view text, TNumberFormat format, TPlainDecimal& plain);

// Throws EConvertError (NotANumber) carrying the text.
long double StrToFloat(std::u16string_view text, TNumberFormat format);
long double StrToFloatDef(std::u16string_view text, long double defaultValue, TNumberFormat format);
long double StrToFloatDef(std::string_view ansiText, long double defaultValue, TNumberFormat format);

// 15 significant digits, no trailing zeros, no grouping; fixed notation for
// 1e-5 <= |x| < 1e15 (judged after the rounding to 15 digits), otherwise
// mantissa, "E", exponent (1E20, 1.5E-7). The 15 digits are rounded from the
// same 18-digit form as FormatFloat's, halves away from zero. NaN and
// infinities give "NAN", "INF" and "-INF".
std::u16string FloatToStr(long double value, TNumberFormat format);

// Pattern "0." followed by n zeros (n >= 0). The value is reduced to 18
// significant digits, then rounded at the last shown decimal, halves away
// from zero; a zero result never has a minus sign. There is no exponent
// form: a value of 10^18 or more shows its 18 digits followed by zeros, and
// decimals beyond the 18th digit are zeros. NaN and infinities give "NAN",
// "INF" and "-INF". Throws EConvertError (UnsupportedPattern) for any other
// pattern.
std::u16string FormatFloat(std::u16string_view pattern, long double value, TNumberFormat format);

// The text FormatFloat gives for "0." and `decimals` zeros (a negative count
// counts as 0), appended to `out` in ASCII with `separator` standing for the
// decimal separator. For callers that format millions of values.
void AppendFixed(std::string& out, long double value, int decimals, char separator);

// The pieces of the number formatting, open for tests and benchmarks.
namespace NumberTextDetail {

// A finite value as 18 significant decimal digits: value = digits * 10^exponent,
// digits in [10^17, 10^18), or digits 0 for a zero.
struct TDecimal18 {
    bool negative = false;
    std::uint64_t digits = 0;
    int exponent = 0;
    bool operator==(const TDecimal18&) const = default;
};

// Correctly rounded to nearest, ties away from zero. Exact integer arithmetic
// for roughly 1e-9 <= |value| < 2^127, glibc's printf beyond.
TDecimal18 ToDecimal18(long double value);
// The same through glibc's printf alone (ties to even; a long double has no
// 18-digit ties outside the range of the integer route).
TDecimal18 ToDecimal18ByPrintf(long double value);
// AppendFixed on digits already reduced.
void AppendFixedDecimal(std::string& out, const TDecimal18& decimal, int decimals, char separator);

}  // namespace NumberTextDetail
