#include "text/NumberText.h"
#include "read/AnsiCodePage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>
#include <optional>
#include <random>
#include <string>

using NumberTextDetail::TDecimal18;

namespace {

class NumberText : public ::testing::Test { };

// A full stop as separator.
const TNumberFormat kPoint;

std::string Narrow(const std::u16string& ascii)
{
    return std::string(ascii.begin(), ascii.end());
}

bool SameBits(long double a, long double b)
{
    return std::memcmp(&a, &b, 10) == 0;
}

long double CStrtold(const std::string& text)
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return strtold_l(text.c_str(), nullptr, c);
}

struct TParseCase {
    std::u16string text;
    std::optional<long double> value;  // nullopt: not a number
};

// Both overloads: the UTF-16 text, and its CP932 bytes.
void ExpectParses(const TParseCase& c, TNumberFormat format = kPoint)
{
    const std::string bytes = Utf16ToAnsi(c.text);
    long double fromText = -1, fromBytes = -1;
    const bool textOk = TryStrToFloat(c.text, fromText, format);
    const bool bytesOk = TryStrToFloat(std::string_view(bytes), fromBytes, format);
    EXPECT_EQ(textOk, c.value.has_value()) << bytes;
    EXPECT_EQ(bytesOk, c.value.has_value()) << bytes;
    if (c.value) {
        EXPECT_TRUE(SameBits(fromText, *c.value)) << bytes << " gave " << static_cast<double>(fromText);
        EXPECT_TRUE(SameBits(fromBytes, *c.value)) << bytes;
    }
    EXPECT_TRUE(SameBits(StrToFloatDef(c.text, 7.0L, format), c.value.value_or(7.0L))) << bytes;
    EXPECT_TRUE(SameBits(StrToFloatDef(std::string_view(bytes), 7.0L, format), c.value.value_or(7.0L))) << bytes;
}

TEST_F(NumberText, AcceptsExactlyTheNumberGrammar)
{
    const std::optional<long double> no;
    const TParseCase cases[] = {
        {u"0", 0.0L},
        {u"42", 42.0L},
        {u" 2 ", 2.0L},
        {u"   -3e2", -300.0L},
        {u"+.5", 0.5L},
        {u"5.", 5.0L},
        {u".", 0.0L},  // the separator alone counts as the digits
        {u"+.", 0.0L},
        {u"-.e7", -0.0L},
        {u"1e", 1.0L},  // exponent with no digits
        {u"1e+", 1.0L},
        {u"2.5E-", 2.5L},
        {u"1E-2", 1e-2L},
        {u"0.1", 0.1L},
        {u"-0.000001", -1e-6L},
        {u"  12.5e1  ", 125.0L},
        {u"0e999999999", 0.0L},
        {u"0012.50", 12.5L},
        {u"000", 0.0L},
        {u"0.000", 0.0L},
        {u"-00.00100e+1", -0.01L},
        {u".0001", 1e-4L},
        {u"10.05", 10.05L},
        {u"0.00000000000000000000000001", 1e-26L},  // leading zeros are not significant
        {u"00000000000000000000000000042", 42.0L},
        {u"1.00000000000000000000000000", 1.0L},  // 27 digits, the slow way
        {u"1e30", 1e30L},
        {u"1e-5000", 0.0L},  // underflow to zero is a number
        {u"1e-4950", 1e-4950L},  // a denormal
        {u"1.18973149535723176502e4932", LDBL_MAX},
        {u"123456789012345678901234567890", 123456789012345678901234567890.0L},
        {u"0.1000000000000000000000000000001", 0.1000000000000000000000000000001L},
        {u"18446744073709551615", 18446744073709551615.0L},
        {u"", no},
        {u" ", no},
        {u"+", no},
        {u"-", no},
        {u"e5", no},
        {u"1,5", no},
        {u"1.2.3", no},
        {u"\t1", no},  // only the space is a blank
        {u"1\t", no},
        {u"1 000", no},
        {u"1 e5", no},
        {u"--1", no},
        {u"+-1", no},
        {u"1e+-5", no},
        {u"1e5.5", no},
        {u"0x10", no},
        {u"inf", no},
        {u"nan", no},
        {u"\uff11", no},  // full-width digit one
        {u"1\u3000", no},  // ideographic space
        {u"1e5000", no},  // overflow
        {u"-1e5000", no},
        {u"1.2e4932", no},
        {u"1e999999999", no},
        {u"1e99999999999999999999999999", no},
        {u"0.00001e999999999999999999", no},
    };
    for (const auto& c : cases)
        ExpectParses(c);
}

TEST_F(NumberText, UsesTheLocaleSeparator)
{
    const TNumberFormat comma(u',');
    EXPECT_EQ(comma.DecimalSeparator(), u',');
    ExpectParses({u"1,5", 1.5L}, comma);
    ExpectParses({u",25e1", 2.5L}, comma);
    ExpectParses({u"1.5", std::nullopt}, comma);
    ExpectParses({u"1,2,3", std::nullopt}, comma);
    EXPECT_EQ(FloatToStr(1.5L, comma), u"1,5");
    EXPECT_EQ(FormatFloat(u"0.00", 2.0L, comma), u"2,00");

    // A separator outside ASCII: the bytes overload converts first.
    const TNumberFormat fullWidth(u'\uff0c');
    ExpectParses({u"1\uff0c5", 1.5L}, fullWidth);
    ExpectParses({u"1,5", std::nullopt}, fullWidth);
    EXPECT_EQ(FloatToStr(-0.25L, fullWidth), u"-0\uff0c25");
}

TEST_F(NumberText, StrToFloatThrowsForText)
{
    EXPECT_EQ(StrToFloat(u" 7.25 ", kPoint), 7.25L);
    const std::u16string bad[] = {u"abc", u"\uff11\uff12", u""};
    // The offending text travels with the error, in UTF-8, for the front
    // ends to word the message.
    const std::string texts[] = {"abc", "\xef\xbc\x91\xef\xbc\x92", ""};
    for (int i = 0; i < 3; ++i) {
        try {
            StrToFloat(bad[i], kPoint);
            ADD_FAILURE() << texts[i];
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Fault(), TConvertFault::NotANumber);
            EXPECT_EQ(e.Text(), texts[i]);
        }
    }
}

// The calculators read the floating-point flags; a text that overflows must
// not leave one set.
TEST_F(NumberText, NotANumberLeavesNoFlags)
{
    std::feclearexcept(FE_ALL_EXCEPT);
    long double value = 0;
    EXPECT_FALSE(TryStrToFloat(u"1e5000", value, kPoint));
    EXPECT_FALSE(TryStrToFloat(u"12345678901234567890123e99999", value, kPoint));
    EXPECT_EQ(std::fetestexcept(FE_OVERFLOW | FE_INVALID | FE_DIVBYZERO), 0);
}

// Random decimals of up to 22 significant digits and exponents on both sides
// of the exactly held powers of ten: whichever way the parser takes, the
// value equals strtold's on the same text.
TEST_F(NumberText, RoundsLikeStrtold)
{
    std::mt19937_64 random(20261216);
    std::uniform_int_distribution<int> digitCount(1, 22), exponent(-45, 45), coin(0, 3);
    for (int i = 0; i < 300000; ++i) {
        std::string text = coin(random) == 0 ? "-" : "";
        const int n = digitCount(random);
        const int point = std::uniform_int_distribution<int>(0, n)(random);
        for (int d = 0; d < n; ++d) {
            if (d == point)
                text += '.';
            text += static_cast<char>('0' + random() % 10);
        }
        if (coin(random) != 0) {
            text += 'e';
            text += std::to_string(exponent(random));
        }
        long double parsed = 0;
        ASSERT_TRUE(TryStrToFloat(std::string_view(text), parsed, kPoint)) << text;
        ASSERT_TRUE(SameBits(parsed, CStrtold(text))) << text;
    }
}

// Cells as data files hold them: a sign or none, leading zeros, up to 21
// digits with the separator anywhere or absent. The short ones take a path
// of their own; every one, through either overload and with either
// separator, equals strtold's reading of the text.
TEST_F(NumberText, PlainDecimalsRoundLikeStrtold)
{
    std::mt19937_64 random(1216);
    std::uniform_int_distribution<int> digitCount(1, 21), zeros(0, 3), sign(0, 2);
    for (const char separator : {'.', ','}) {
        const TNumberFormat format(static_cast<char16_t>(separator));
        for (int i = 0; i < 200000; ++i) {
            std::string text = sign(random) == 0 ? "" : sign(random) == 1 ? "-" : "+";
            text.append(static_cast<std::size_t>(zeros(random)), '0');
            const int n = digitCount(random);
            const int point = std::uniform_int_distribution<int>(0, n + 2)(random);  // past n: none
            for (int d = 0; d <= n; ++d) {
                if (d == point)
                    text += '.';
                if (d < n)
                    text += static_cast<char>('0' + random() % 10);
            }
            const long double expected = CStrtold(text);
            std::replace(text.begin(), text.end(), '.', separator);
            long double fromBytes = 0, fromText = 0;
            ASSERT_TRUE(TryStrToFloat(std::string_view(text), fromBytes, format)) << text;
            ASSERT_TRUE(TryStrToFloat(std::u16string(text.begin(), text.end()), fromText, format)) << text;
            ASSERT_TRUE(SameBits(fromBytes, expected)) << text;
            ASSERT_TRUE(SameBits(fromText, expected)) << text;
        }
    }
}

// Halfway cases between neighbouring long doubles are where one rounding
// too many shows.
TEST_F(NumberText, RoundsHalfwayCasesCorrectly)
{
    const char* texts[] = {
        "9223372036854775809",  // 2^63 + 1: halfway, ties to even
        "9223372036854775811",  // 2^63 + 3: halfway, ties to even (up)
        "18446744073709551617",  // 2^64 + 1
        "0.30000000000000000001",      "5e-324", "2.2250738585072014e-308", "1.7976931348623157e308",
        "3.3621031431120935063e-4932",  // around the smallest normal
    };
    for (const char* t : texts) {
        long double parsed = 0;
        ASSERT_TRUE(TryStrToFloat(std::string_view(t), parsed, kPoint)) << t;
        EXPECT_TRUE(SameBits(parsed, CStrtold(t))) << t;
    }
}

TEST_F(NumberText, FloatToStrGivesFifteenDigits)
{
    const struct {
        long double value;
        const char16_t* text;
    } cases[] = {
        {0.0L, u"0"},
        {-0.0L, u"0"},
        {1.5L, u"1.5"},
        {-3.0L, u"-3"},
        {100.0L, u"100"},
        {0.1L, u"0.1"},
        {1.0L / 3, u"0.333333333333333"},
        {-2.0L / 3, u"-0.666666666666667"},
        {12345.678L, u"12345.678"},
        {123456789012345.0L, u"123456789012345"},
        {999999999999999.0L, u"999999999999999"},
        {100000000000000.5L, u"100000000000001"},  // halves away from zero
        {999999999999999.5L, u"1E15"},  // rounds to 15 digits before the notation is chosen
        {1e15L, u"1E15"},
        {-2.5e15L, u"-2.5E15"},
        {1e20L, u"1E20"},
        {123456789012345678.0L, u"1.23456789012346E17"},
        {1e-5L, u"0.00001"},
        {0.000012345L, u"0.000012345"},
        {0.0000099999999999999999L, u"0.00001"},
        {9.9999e-6L, u"9.9999E-6"},
        {1.5e-7L, u"1.5E-7"},
        {LDBL_MAX, u"1.18973149535723E4932"},
        {std::numeric_limits<long double>::denorm_min(), u"3.64519953188247E-4951"},
        {std::numeric_limits<long double>::quiet_NaN(), u"NAN"},
        {std::numeric_limits<long double>::infinity(), u"INF"},
        {-std::numeric_limits<long double>::infinity(), u"-INF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FloatToStr(c.value, kPoint), c.text) << static_cast<double>(c.value);
}

TEST_F(NumberText, FormatFloatRoundsAtTheShownDecimals)
{
    const struct {
        long double value;
        const char16_t* pattern;
        const char16_t* text;
    } cases[] = {
        {0.7L, u"0.00", u"0.70"},
        {1.0L, u"0.00", u"1.00"},
        {-0.456L, u"0.00", u"-0.46"},
        {0.125L, u"0.00", u"0.13"},  // halves away from zero
        {-0.125L, u"0.00", u"-0.13"},
        {-0.001L, u"0.00", u"0.00"},  // no minus sign on a zero result
        {-0.005L, u"0.00", u"-0.01"},
        {0.0L, u"0.00", u"0.00"},
        {-0.0L, u"0.", u"0"},
        {0.7L, u"0.", u"1"},
        {0.3L, u"0.", u"0"},
        {2.5L, u"0.", u"3"},
        {-2.5L, u"0.", u"-3"},
        {-0.4L, u"0.", u"0"},
        {0.4999999999999999999L, u"0.", u"1"},  // 0.500000000000000000 at 18 digits
        {0.49999999999999999L, u"0.", u"0"},
        {0.00000000005L, u"0.0000000000", u"0.0000000001"},
        {1e-12L, u"0.0000000000", u"0.0000000000"},
        {1.0L, u"0.0000000000", u"1.0000000000"},
        {-1.0L, u"0.0", u"-1.0"},
        {123.456L, u"0.0", u"123.5"},
        {99.995L, u"0.00", u"100.00"},
        {999999999999999999.6L, u"0.", u"1000000000000000000"},
        {1e18L, u"0.00", u"1000000000000000000.00"},
        {1234567890123456789.0L, u"0.", u"1234567890123456790"},  // 18 digits, then zeros
        {std::numeric_limits<long double>::quiet_NaN(), u"0.00", u"NAN"},
        {-std::numeric_limits<long double>::infinity(), u"0.00", u"-INF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatFloat(c.pattern, c.value, kPoint), c.text) << static_cast<double>(c.value);

    EXPECT_EQ(FormatFloat(u"0.", 1e100L, kPoint), u"1" + std::u16string(100, u'0'));
    EXPECT_EQ(FormatFloat(u"0.00000000000000000000", 1.0L / 3, kPoint), u"0.33333333333333333300");
    for (const char16_t* pattern : {u"", u"0", u"0.#", u"#.00", u"0,00", u"00.0", u"0.00 "})
        EXPECT_THROW(FormatFloat(pattern, 1.0L, kPoint), EConvertError) << Narrow(pattern);
}

TEST_F(NumberText, AppendFixedAppendsWithTheGivenSeparator)
{
    std::string out = "x,";
    AppendFixed(out, -0.456L, 2, ';');
    AppendFixed(out, 0.5L, 0, ';');
    AppendFixed(out, -0.0001L, 3, ';');
    EXPECT_EQ(out,
              "x,-0;46"
              "1"
              "0;000");
}

// The integer route against glibc's printf on random long doubles across its
// range and beyond: the same 18 digits, barring exact ties (printf rounds
// those to even).
TEST_F(NumberText, DecimalDigitsMatchPrintf)
{
    std::mt19937_64 random(7);
    std::uniform_int_distribution<int> exponent(-70, 140);
    int compared = 0;
    for (int i = 0; i < 300000; ++i) {
        const std::uint64_t mantissa = random() | (1ull << 63);
        long double value = std::ldexp(static_cast<long double>(mantissa), exponent(random) - 63);
        if (random() & 1)
            value = -value;
        char exact[80];
        std::snprintf(exact, sizeof exact, "%.40Le", std::fabs(value));
        if (exact[19] == '5' && std::strspn(exact + 20, "0") == 22)
            continue;  // an exact tie at the 18th digit
        ++compared;
        ASSERT_EQ(NumberTextDetail::ToDecimal18(value), NumberTextDetail::ToDecimal18ByPrintf(value)) << exact;
    }
    EXPECT_GT(compared, 250000);

    // Ties go away from zero: 10^18 + 5 is exact in a long double.
    EXPECT_EQ(NumberTextDetail::ToDecimal18(1000000000000000005.0L), (TDecimal18{false, 100000000000000001ull, 1}));
    EXPECT_EQ(NumberTextDetail::ToDecimal18(-1000000000000000005.0L), (TDecimal18{true, 100000000000000001ull, 1}));
    EXPECT_EQ(NumberTextDetail::ToDecimal18(999999999999999999.5L), (TDecimal18{false, 100000000000000000ull, 1}));
}

// Unless the 18 digits end exactly in a half of the last shown decimal, the
// text is what printf's single rounding gives, for every count of decimals
// the results window offers.
TEST_F(NumberText, AppendFixedMatchesPrintfAwayFromTies)
{
    std::mt19937_64 random(11);
    std::uniform_real_distribution<long double> magnitude(-3, 6);
    for (int i = 0; i < 20000; ++i) {
        long double value = std::pow(10.0L, magnitude(random)) * (random() & 1 ? -1 : 1);
        if (i % 4 == 0)
            value = std::uniform_real_distribution<long double>(-1, 1)(random);
        for (int decimals = 0; decimals <= 10; ++decimals) {
            if (std::fabs(value) >= std::pow(10.0L, 17 - decimals))
                continue;
            const TDecimal18 d = NumberTextDetail::ToDecimal18ByPrintf(value);
            const int dropped = -d.exponent - decimals;
            if (dropped >= 1 && dropped <= 18) {
                std::uint64_t unit = 1;
                for (int k = 0; k < dropped; ++k)
                    unit *= 10;
                if (d.digits % unit == unit / 2)
                    continue;
            }
            std::string out;
            AppendFixed(out, value, decimals, '.');
            char expected[64];
            std::snprintf(expected, sizeof expected, "%.*Lf", decimals, value);
            std::string reference = expected;
            if (reference[0] == '-' && reference.find_first_not_of("-0.") == std::string::npos)
                reference.erase(0, 1);
            ASSERT_EQ(out, reference) << expected << " at " << decimals;
        }
    }
}

}  // namespace

// Any number of the grammar that a decimal of 19 significant digits holds
// is split into that decimal, whose value is the very long double the
// parsers give; the others (more digits, exponents beyond) are not.
TEST_F(NumberText, ReadDecimalSplitsEveryExactDecimal)
{
    struct Case {
        const char* text;
        bool split;
        std::uint64_t digits;
        int decimals;
        bool negative;
    };
    const Case cases[] = {
        {"12", true, 12, 0, false},
        {" 1.5E+3 ", true, 1500, 0, false},
        {"+.5e1", true, 5, 0, false},
        {"-0", true, 0, 0, true},
        {"-.", true, 0, 0, true},
        {"0.0012e-2", true, 12, 6, false},
        {"1.0000000000000000000000", true, 1, 0, false},
        {"-9223372036854775807", true, 9223372036854775807ULL, 0, true},
        {"1000000000000000000", true, 1000000000000000000ULL, 0, false},
        {"1e-19", true, 1, 19, false},
        {"1e-20", false, 0, 0, false},
        {"1e25", false, 0, 0, false},
        {"1.00000000000000000000001", false, 0, 0, false},
        {"12345678901234567890", false, 0, 0, false},
        {"1,5", false, 0, 0, false},
        {"e5", false, 0, 0, false},
        {"", false, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TPlainDecimal plain;
        ASSERT_EQ(ReadDecimal(std::string_view(c.text), TNumberFormat(), plain), c.split);
        if (!c.split)
            continue;
        EXPECT_EQ(plain.Digits, c.digits);
        EXPECT_EQ(plain.Decimals, c.decimals);
        EXPECT_EQ(plain.Negative, c.negative);
        long double parsed = 0;
        ASSERT_TRUE(TryStrToFloat(std::string_view(c.text), parsed, TNumberFormat()));
        const long double value = DecimalValue(plain);
        EXPECT_EQ(std::memcmp(&parsed, &value, 10), 0);
        TPlainDecimal wide;
        const std::string text = c.text;
        ASSERT_TRUE(ReadDecimal(std::u16string(text.begin(), text.end()), TNumberFormat(), wide));
        EXPECT_EQ(wide.Digits, plain.Digits);
    }
}
