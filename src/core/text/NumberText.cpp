#include "text/NumberText.h"

#include "read/AnsiCodePage.h"
#include "read/TextEncoding.h"
#include "text/IntegerPowers.h"
#include "text/SmallFixedText.h"

#include <cfenv>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>
#include <type_traits>

using NumberTextDetail::TDecimal18;

namespace {

// ---------------------------------------------------------------------------
// Powers of ten

// 10^0 .. 10^27: all exact in the 64-bit mantissa of long double (5^27 < 2^63).
constexpr int kMaxExactPow10 = 27;
constexpr long double kPow10Exact[kMaxExactPow10 + 1] = {
    1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,  1e10L, 1e11L, 1e12L, 1e13L,
    1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L, 1e20L, 1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L,
};

using u128 = unsigned __int128;

template<typename T, int N, T (*F)(int)>
constexpr auto MakeTable()
{
    struct Table {
        T v[N];
    } t{};
    for (int i = 0; i < N; ++i)
        t.v[i] = F(i);
    return t;
}

constexpr auto kPow10U64 = MakeTable<std::uint64_t, 20, IntegerPowers::Pow10>();  // 10^0 .. 10^19
constexpr auto kPow5U64 = MakeTable<std::uint64_t, 28, IntegerPowers::Pow5>();  // 5^0 .. 5^27

constexpr std::uint64_t kDigits18Low = IntegerPowers::Pow10(17);
constexpr std::uint64_t kDigits18High = IntegerPowers::Pow10(18);

// ---------------------------------------------------------------------------
// Text -> number

locale_t CLocale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

constexpr std::int64_t kExponentCap = 1'000'000'000'000'000LL;

template<typename Char>
unsigned DigitValue(Char c)
{
    return static_cast<unsigned>(static_cast<std::make_unsigned_t<Char>>(c)) - u'0';
}

template<typename Char>
bool IsSeparator(Char c, char16_t separator)
{
    return static_cast<char16_t>(static_cast<std::make_unsigned_t<Char>>(c)) == separator;
}

// Any text the grammar accepts whose value is not known from the fast path:
// the digits with the separator as '.', then the written exponent, read by
// strtold in the "C" locale.
template<typename Char>
bool ParseSlow(bool negative, const Char* mantissaBegin, const Char* mantissaEnd, std::int64_t exponent,
               long double& value)
{
    std::string text;
    text.reserve(static_cast<std::size_t>(mantissaEnd - mantissaBegin) + 24);
    if (negative)
        text += '-';
    for (const Char* p = mantissaBegin; p != mantissaEnd; ++p)
        text += DigitValue(*p) < 10 ? static_cast<char>(*p) : '.';
    text += 'e';
    text += std::to_string(exponent);
    // An overflow leaves no floating-point flag behind for the caller.
    std::fenv_t environment;
    std::feholdexcept(&environment);
    const long double v = strtold_l(text.c_str(), nullptr, CLocale());
    std::fesetenv(&environment);
    if (std::isinf(v))
        return false;  // overflow; underflow to a denormal or zero is a number
    value = v;
    return true;
}

// Leading and trailing U+0020 spaces, an optional sign, digits with at most
// one separator (at least one digit or the separator), an optional exponent
// with an optional sign and zero or more digits. Up to 19 significant digits
// times an exactly held power of ten take one correctly rounded long double
// operation; everything else goes to strtold.
template<typename Char>
bool Parse(const Char* p, const Char* end, char16_t separator, long double& value)
{
    while (p != end && *p == ' ')
        ++p;
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }

    const Char* mantissaBegin = p;
    // Leading zeros, before or just after the separator, are not significant.
    while (p != end && *p == '0')
        ++p;
    std::uint64_t mantissa = 0;  // meaningful while at most 19 digits are significant
    const Char* integerDigits = p;
    unsigned d;
    for (; p != end && (d = DigitValue(*p)) < 10; ++p)
        mantissa = mantissa * 10 + d;
    std::int64_t significant = p - integerDigits;
    std::int64_t scale = 0;  // value = mantissa * 10^(scale + exponent)
    bool sawSeparator = false;
    if (p != end && IsSeparator(*p, separator)) {
        sawSeparator = true;
        ++p;
        if (significant == 0) {
            const Char* zeros = p;
            while (p != end && *p == '0')
                ++p;
            scale -= p - zeros;
        }
        const Char* fractionDigits = p;
        for (; p != end && (d = DigitValue(*p)) < 10; ++p)
            mantissa = mantissa * 10 + d;
        significant += p - fractionDigits;
        scale -= p - fractionDigits;
    }
    const bool anyDigit = significant > 0 || p - mantissaBegin > sawSeparator;
    if (!anyDigit && !sawSeparator)
        return false;
    const Char* mantissaEnd = p;

    std::int64_t exponent = 0;
    if (p != end && (*p == 'e' || *p == 'E')) {
        ++p;
        bool exponentNegative = false;
        if (p != end && (*p == '+' || *p == '-')) {
            exponentNegative = *p == '-';
            ++p;
        }
        for (; p != end && (d = DigitValue(*p)) < 10; ++p) {
            if (exponent < kExponentCap)
                exponent = exponent * 10 + d;
        }
        if (exponentNegative)
            exponent = -exponent;
    }
    while (p != end && *p == ' ')
        ++p;
    if (p != end)
        return false;

    if (significant == 0) {
        value = negative ? -0.0L : 0.0L;
        return true;
    }
    if (significant <= 19) {
        std::int64_t power = scale + exponent;
        std::uint64_t m = mantissa;
        // 1e30 and the like: move surplus powers into the integer while it stays exact.
        while (power > kMaxExactPow10 && m <= std::numeric_limits<std::uint64_t>::max() / 10) {
            m *= 10;
            --power;
        }
        if (power >= 0 && power <= kMaxExactPow10) {
            const long double v = static_cast<long double>(m) * kPow10Exact[power];
            value = negative ? -v : v;
            return true;
        }
        if (power < 0 && power >= -kMaxExactPow10) {
            const long double v = static_cast<long double>(m) / kPow10Exact[-power];
            value = negative ? -v : v;
            return true;
        }
    }
    return ParseSlow(negative, mantissaBegin, mantissaEnd, exponent, value);
}

// The common cell of a data file: an optional sign, then at most 19 digits
// with at most one separator among or around them, and nothing else, split
// into its digits as one integer and the number of decimals, in one pass
// with one test per character. False, with `plain` untouched, for any other
// text, which Parse then reads.
template<typename Char>
bool SplitPlainDecimal(const Char* p, const Char* end, char16_t separator, TPlainDecimal& plain)
{
    if (p == end)
        return false;
    const bool negative = *p == '-';
    if (negative || *p == '+')
        ++p;
    constexpr std::ptrdiff_t kMaxDigits = 19;
    if (end - p > kMaxDigits + 1)
        return false;
    std::uint64_t mantissa = 0;
    const Char* separatorAt = nullptr;
    for (const Char* q = p; q != end; ++q) {
        const unsigned d = DigitValue(*q);
        if (d < 10)
            mantissa = mantissa * 10 + d;
        else if (separatorAt == nullptr && IsSeparator(*q, separator))
            separatorAt = q;
        else
            return false;
    }
    const std::ptrdiff_t digits = (end - p) - (separatorAt != nullptr);
    if (digits == 0 || digits > kMaxDigits)
        return false;
    plain.Digits = mantissa;
    plain.Decimals = static_cast<std::uint8_t>(separatorAt != nullptr ? end - separatorAt - 1 : 0);
    plain.Negative = negative;
    return true;
}

// Any text of the grammar whose exact value is at most 19 significant
// digits over 10^0 .. 10^19: spaces, sign, digits, separator and exponent
// as Parse reads them, leading and trailing zeros of no weight.
template<typename Char>
bool SplitDecimal(const Char* p, const Char* end, char16_t separator, TPlainDecimal& plain)
{
    while (p != end && *p == ' ')
        ++p;
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    std::uint64_t digits = 0;
    int significant = 0;  // digits taken into `digits`, from the first nonzero one
    std::int64_t scale = 0;  // value = digits * 10^scale
    bool any = false;
    bool sawSeparator = false;
    std::int64_t trailingZeros = 0;  // zeros after the last nonzero digit, not yet taken
    for (; p != end; ++p) {
        const unsigned d = DigitValue(*p);
        if (d < 10) {
            any = true;
            if (sawSeparator)
                --scale;
            if (d == 0) {
                if (significant > 0)
                    ++trailingZeros;
                continue;
            }
            // Zeros between nonzero digits are significant.
            for (; trailingZeros > 0; --trailingZeros) {
                if (++significant > 19)
                    return false;
                digits *= 10;
            }
            if (++significant > 19)
                return false;
            digits = digits * 10 + d;
        } else if (!sawSeparator && IsSeparator(*p, separator)) {
            sawSeparator = true;
        } else {
            break;
        }
    }
    if (!any && !sawSeparator)
        return false;
    // The zeros not taken lift the scale.
    scale += trailingZeros;
    if (p != end && (*p == 'e' || *p == 'E')) {
        ++p;
        bool exponentNegative = false;
        if (p != end && (*p == '+' || *p == '-')) {
            exponentNegative = *p == '-';
            ++p;
        }
        std::int64_t exponent = 0;
        for (unsigned d; p != end && (d = DigitValue(*p)) < 10; ++p) {
            if (exponent < kExponentCap)
                exponent = exponent * 10 + d;
        }
        scale += exponentNegative ? -exponent : exponent;
    }
    while (p != end && *p == ' ')
        ++p;
    if (p != end)
        return false;
    if (digits == 0) {
        scale = 0;
    } else {
        for (; scale > 0; --scale) {
            if (digits > std::numeric_limits<std::uint64_t>::max() / 10 || ++significant > 19)
                return false;
            digits *= 10;
        }
    }
    if (scale < -19)
        return false;
    plain.Digits = digits;
    plain.Decimals = static_cast<std::uint8_t>(-scale);
    plain.Negative = negative;
    return true;
}

// The digits as one integer over the exactly held power of ten of the
// decimals take the same single correctly rounded operation as in Parse.
template<typename Char>
bool ParsePlainDecimal(const Char* p, const Char* end, char16_t separator, long double& value)
{
    TPlainDecimal plain;
    if (!SplitPlainDecimal(p, end, separator, plain))
        return false;
    value = DecimalValue(plain);
    return true;
}

// ---------------------------------------------------------------------------
// Number -> text

struct TFloatParts {
    bool negative;
    std::uint64_t mantissa;  // with the explicit integer bit
    int biasedExponent;
};

TFloatParts Split(long double value)
{
    static_assert(std::numeric_limits<long double>::digits == 64, "x87 extended long double expected");
    unsigned char bytes[sizeof(long double)] = {};
    std::memcpy(bytes, &value, sizeof value);
    std::uint64_t mantissa = 0;
    std::uint16_t signExponent = 0;
    std::memcpy(&mantissa, bytes, 8);
    std::memcpy(&signExponent, bytes + 8, 2);
    return {(signExponent & 0x8000) != 0, mantissa, signExponent & 0x7FFF};
}

std::string_view SpecialText(long double value)
{
    if (std::isnan(value))
        return "NAN";
    return value < 0 ? "-INF" : "INF";
}

std::u16string Widen(std::string_view ascii, char16_t separator)
{
    std::u16string out(ascii.size(), u'\0');
    for (std::size_t i = 0; i < ascii.size(); ++i)
        out[i] = ascii[i] == '.' ? separator : static_cast<char16_t>(ascii[i]);
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------

bool TryStrToFloat(std::u16string_view text, long double& value, TNumberFormat format)
{
    const char16_t separator = format.DecimalSeparator();
    const char16_t* const end = text.data() + text.size();
    return ParsePlainDecimal(text.data(), end, separator, value) || Parse(text.data(), end, separator, value);
}

long double DecimalValue(const TPlainDecimal& plain)
{
    const long double v = static_cast<long double>(plain.Digits) / kPow10Exact[plain.Decimals];
    return plain.Negative ? -v : v;
}

bool ReadDecimal(std::string_view ansiText, TNumberFormat format, TPlainDecimal& plain)
{
    const char16_t separator = format.DecimalSeparator();
    const char* const end = ansiText.data() + ansiText.size();
    return separator < 0x80 &&
        (SplitPlainDecimal(ansiText.data(), end, separator, plain) ||
         SplitDecimal(ansiText.data(), end, separator, plain));
}

bool ReadDecimal(std::u16string_view text, TNumberFormat format, TPlainDecimal& plain)
{
    const char16_t separator = format.DecimalSeparator();
    const char16_t* const end = text.data() + text.size();
    return SplitPlainDecimal(text.data(), end, separator, plain) || SplitDecimal(text.data(), end, separator, plain);
}

bool ReadPlainDecimal(std::string_view ansiText, TNumberFormat format, TPlainDecimal& plain)
{
    const char16_t separator = format.DecimalSeparator();
    return separator < 0x80 && SplitPlainDecimal(ansiText.data(), ansiText.data() + ansiText.size(), separator, plain);
}

bool TryStrToFloat(std::string_view ansiText, long double& value, TNumberFormat format)
{
    const char16_t separator = format.DecimalSeparator();
    // With an ASCII separator every byte from 0x80 up stands for a character
    // outside the grammar, and the bytes parse as they are.
    if (separator < 0x80) {
        const char* const end = ansiText.data() + ansiText.size();
        return ParsePlainDecimal(ansiText.data(), end, separator, value) ||
            Parse(ansiText.data(), end, separator, value);
    }
    return TryStrToFloat(AnsiToUtf16(ansiText), value, format);
}

long double StrToFloat(std::u16string_view text, TNumberFormat format)
{
    long double value = 0;
    if (!TryStrToFloat(text, value, format))
        throw EConvertError(TConvertFault::NotANumber, ToUtf8(text));
    return value;
}

long double StrToFloatDef(std::u16string_view text, long double defaultValue, TNumberFormat format)
{
    long double value = 0;
    return TryStrToFloat(text, value, format) ? value : defaultValue;
}

long double StrToFloatDef(std::string_view ansiText, long double defaultValue, TNumberFormat format)
{
    long double value = 0;
    return TryStrToFloat(ansiText, value, format) ? value : defaultValue;
}

std::u16string FloatToStr(long double value, TNumberFormat format)
{
    if (!std::isfinite(value))
        return Widen(SpecialText(value), u'.');
    if (value == 0)
        return u"0";

    // 15 significant digits, taken from the 18-digit form the fixed format uses.
    const TDecimal18 d = NumberTextDetail::ToDecimal18(value);
    std::uint64_t digits15 = (d.digits + 500) / 1000;
    int exponent = d.exponent + 3;
    if (digits15 == IntegerPowers::Pow10(15)) {
        digits15 = IntegerPowers::Pow10(14);
        ++exponent;
    }
    char buffer[24];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, digits15);
    std::string_view digits(buffer, static_cast<std::size_t>(written.ptr - buffer));  // 15 digits
    const int leading = exponent + 14;  // power of ten of the first digit
    while (digits.size() > 1 && digits.back() == '0')
        digits.remove_suffix(1);

    std::string text;
    if (d.negative)
        text += '-';
    if (leading >= -5 && leading < 15) {
        if (leading < 0) {
            text += "0.";
            text.append(static_cast<std::size_t>(-leading - 1), '0');
            text += digits;
        } else if (digits.size() <= static_cast<std::size_t>(leading) + 1) {
            text += digits;
            text.append(static_cast<std::size_t>(leading) + 1 - digits.size(), '0');
        } else {
            text += digits.substr(0, static_cast<std::size_t>(leading) + 1);
            text += '.';
            text += digits.substr(static_cast<std::size_t>(leading) + 1);
        }
    } else {
        text += digits[0];
        if (digits.size() > 1) {
            text += '.';
            text += digits.substr(1);
        }
        text += 'E';
        text += std::to_string(leading);
    }
    return Widen(text, format.DecimalSeparator());
}

std::u16string FormatFloat(std::u16string_view pattern, long double value, TNumberFormat format)
{
    const bool valid = pattern.size() >= 2 && pattern[0] == u'0' && pattern[1] == u'.' &&
        pattern.find_first_not_of(u'0', 2) == std::u16string_view::npos;
    if (!valid)
        throw EConvertError(TConvertFault::UnsupportedPattern, ToUtf8(pattern));
    std::string text;
    AppendFixed(text, value, static_cast<int>(pattern.size() - 2), '.');
    return Widen(text, format.DecimalSeparator());
}

void AppendFixed(std::string& out, long double value, int decimals, char separator)
{
    char text[SmallFixedMaxBytes(kSmallFixedMaxDecimals, 1)];
    if (const char* end = WriteSmallFixed(text, value, decimals, std::string_view(&separator, 1))) {
        out.append(text, static_cast<std::size_t>(end - text));
        return;
    }
    if (!std::isfinite(value)) {
        out += SpecialText(value);
        return;
    }
    NumberTextDetail::AppendFixedDecimal(out, NumberTextDetail::ToDecimal18(value), decimals, separator);
}

// ---------------------------------------------------------------------------

namespace NumberTextDetail {

TDecimal18 ToDecimal18(long double value)
{
    const TFloatParts parts = Split(value);
    if (value == 0)
        return {parts.negative, 0, 0};

    // value = m * 2^e2 with m < 2^64. For 2^(e2+63) <= |value| < 2^(e2+64),
    // k0 = floor(log10(2^(e2+63))) puts |value| in [10^k0, 10^(k0+2)); so
    // q = floor(|value| * 10^(18-k0)) has 19 or 20 digits, computed exactly
    // in 128 bits as m * 5^p shifted by e2 + p (p >= 0), or as the integer
    // |value| divided by 10^-p (p < 0).
    const int e2 = parts.biasedExponent - 16383 - 63;
    const bool normal = (parts.mantissa >> 63) != 0 && parts.biasedExponent != 0 && parts.biasedExponent != 0x7FFF;
    if (!normal || e2 + 63 < -40 || e2 + 64 > 127)
        return ToDecimal18ByPrintf(value);
    const int k0 = ((e2 + 63) * 78913) >> 18;  // floor((e2 + 63) * log10(2)) in this range
    const int p = 18 - k0;
    if (p > kMaxExactPow10)
        return ToDecimal18ByPrintf(value);

    u128 q;
    if (p >= 0) {
        const u128 n = static_cast<u128>(parts.mantissa) * kPow5U64.v[p];
        const int shift = e2 + p;
        if (shift >= 0)
            q = n << shift;
        else if (shift > -128)
            q = n >> -shift;
        else
            return ToDecimal18ByPrintf(value);
    } else {
        q = (static_cast<u128>(parts.mantissa) << e2) / kPow10U64.v[-p];  // -p <= 19 below 2^127
    }

    // Drop one or two digits, halves away from zero. The bits below q only
    // add to the dropped part, and a dropped part of exactly half already
    // rounds up, so the rest of the value does not matter.
    // Divisions by constants on 64 bits where q fits, as it mostly does.
    std::uint64_t digits;
    int dropped;
    if ((q >> 64) == 0) {
        const auto q64 = static_cast<std::uint64_t>(q);
        if (q64 >= kPow10U64.v[19]) {
            dropped = 2;
            digits = q64 / 100 + (q64 % 100 >= 50);
        } else {
            dropped = 1;
            digits = q64 / 10 + (q64 % 10 >= 5);
        }
    } else {
        dropped = 2;
        digits = static_cast<std::uint64_t>(q / 100) + (static_cast<std::uint64_t>(q % 100) >= 50);
    }
    int exponent = dropped - p;
    if (digits == kDigits18High) {
        digits = kDigits18Low;
        ++exponent;
    }
    return {parts.negative, digits, exponent};
}

TDecimal18 ToDecimal18ByPrintf(long double value)
{
    const bool negative = std::signbit(value);
    if (value == 0)
        return {negative, 0, 0};
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17Le", std::fabs(value));  // d.ddddddddddddddddde[+-]x
    std::uint64_t digits = static_cast<std::uint64_t>(buffer[0] - '0');
    for (int i = 2; i < 19; ++i)
        digits = digits * 10 + static_cast<std::uint64_t>(buffer[i] - '0');
    const int exponent = std::atoi(buffer + 20) - 17;
    return {negative, digits, exponent};
}

void AppendFixedDecimal(std::string& out, const TDecimal18& decimal, int decimals, char separator)
{
    const std::size_t n = decimals > 0 ? static_cast<std::size_t>(decimals) : 0;
    // Digits of the rounded value at `n` decimals: `buffer` then `zeros` zeros.
    std::uint64_t rounded = decimal.digits;
    std::size_t zeros = 0;
    const long long drop = -static_cast<long long>(decimal.exponent) - static_cast<long long>(n);
    if (decimal.digits != 0) {
        if (drop >= 19) {
            rounded = 0;  // below half of the last shown decimal
        } else if (drop > 0) {
            const std::uint64_t divisor = kPow10U64.v[drop];
            rounded = (decimal.digits + divisor / 2) / divisor;
        } else {
            zeros = static_cast<std::size_t>(-drop);
        }
    }
    if (rounded == 0) {
        out += '0';
        if (n > 0) {
            out += separator;
            out.append(n, '0');
        }
        return;
    }

    char buffer[24];
    const std::size_t length =
        static_cast<std::size_t>(std::to_chars(buffer, buffer + sizeof buffer, rounded).ptr - buffer);
    const std::size_t total = length + zeros;
    if (decimal.negative)
        out += '-';
    if (total > n) {
        const std::size_t integerLength = total - n;
        if (integerLength <= length) {
            out.append(buffer, integerLength);
            if (n > 0) {
                out += separator;
                out.append(buffer + integerLength, length - integerLength);
                out.append(zeros, '0');
            }
        } else {
            out.append(buffer, length);
            out.append(integerLength - length, '0');
            if (n > 0) {
                out += separator;
                out.append(n, '0');
            }
        }
    } else {
        out += '0';
        out += separator;
        out.append(n - total, '0');
        out.append(buffer, length);
        out.append(zeros, '0');
    }
}

}  // namespace NumberTextDetail
