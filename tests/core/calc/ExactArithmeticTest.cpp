// The calculators in exact arithmetic against an oracle of exact rational
// arithmetic in GMP: every cell text, at every number of decimals from 0 to
// 10, is the correctly rounded decimal (halves away from zero) of the exact
// measure, and every value the correctly rounded long double of it.
#include <gmp.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "ForcedKernel.h"
#include "calc/CalculatorFactory.h"
#include "calc/EExactInput.h"
#include "calc/TExactSums.h"
#include "data/BuildDataSet.h"
#include "output/TResultMatrixText.h"
#include "read/TCsv.h"

namespace {

// A GMP integer with value semantics, enough for the oracle.
class TZ {
public:
    TZ() { mpz_init(z); }
    TZ(long v) { mpz_init_set_si(z, v); }  // NOLINT
    TZ(const TZ& o) { mpz_init_set(z, o.z); }
    TZ& operator=(const TZ& o)
    {
        mpz_set(z, o.z);
        return *this;
    }
    ~TZ() { mpz_clear(z); }
    static TZ Pow10(unsigned e)
    {
        TZ r;
        mpz_ui_pow_ui(r.z, 10, e);
        return r;
    }
    friend TZ operator+(const TZ& a, const TZ& b)
    {
        TZ r;
        mpz_add(r.z, a.z, b.z);
        return r;
    }
    friend TZ operator-(const TZ& a, const TZ& b)
    {
        TZ r;
        mpz_sub(r.z, a.z, b.z);
        return r;
    }
    friend TZ operator*(const TZ& a, const TZ& b)
    {
        TZ r;
        mpz_mul(r.z, a.z, b.z);
        return r;
    }
    friend int Cmp(const TZ& a, const TZ& b) { return mpz_cmp(a.z, b.z); }
    int Sign() const { return mpz_sgn(z); }
    TZ Abs() const
    {
        TZ r;
        mpz_abs(r.z, z);
        return r;
    }
    mpz_t z;
};

// The exact measure of a pair: r = Num / sqrt(Rad) (Rad 0: r = 0), or
// s = U / (U + sqrt(N)).
struct TExact {
    bool HasValue = false;
    bool Tendency = false;
    TZ Num, Rad, N, U;

    // Whether |value| * 10^d >= p / q, exactly (p, q >= 0, q > 0).
    bool AtLeast(const TZ& p, const TZ& q, unsigned d) const
    {
        const TZ scale = TZ::Pow10(d);
        if (Tendency) {
            if (Rad.Sign() == 0)
                return p.Sign() == 0;
            const TZ left = Num.Abs() * scale * q;
            return Cmp(left * left, p * p * Rad) >= 0;
        }
        // U 10^d q >= p (U + sqrt N)  <=>  U (10^d q - p) >= p sqrt N
        const TZ left = U * (scale * q - p);
        if (left.Sign() < 0)
            return false;
        return Cmp(left * left, p * p * N) >= 0;
    }

    // The text at d decimals, halves away from zero.
    std::string Text(unsigned d) const
    {
        // F = the largest integer with |value| 10^d >= F, by bisection.
        long lo = 0, hi = 2 * static_cast<long>(std::pow(10.0, d)) + 1;
        while (hi - lo > 1) {
            const long mid = lo + (hi - lo) / 2;
            (AtLeast(TZ(mid), TZ(1), d) ? lo : hi) = mid;
        }
        long rounded = lo + (AtLeast(TZ(2 * lo + 1), TZ(2), d) ? 1 : 0);
        const bool negative = Tendency && Num.Sign() < 0 && Rad.Sign() != 0 && rounded != 0;
        std::string digits = std::to_string(rounded);
        if (digits.size() <= d)
            digits.insert(0, d + 1 - digits.size(), '0');
        std::string text = negative ? "-" : "";
        text += digits.substr(0, digits.size() - d);
        if (d > 0)
            text += "." + digits.substr(digits.size() - d);
        return text;
    }

    // Whether v is the long double nearest to the value: the value lies
    // between the midpoints to v's neighbours, (2m - 1) 2^-(e+1) (or
    // (4m - 1) 2^-(e+2) when m is a power of two) and (2m + 1) 2^-(e+1)
    // for |v| = m 2^-e.
    bool IsNearest(long double v) const
    {
        if (v == 0)
            return !AtLeast(TZ(1), TZ::Pow10(30), 0);
        int exponent = 0;
        const long double f = std::frexp(std::fabs(v), &exponent);
        const auto m = static_cast<std::uint64_t>(std::ldexp(f, 64));
        const unsigned e = static_cast<unsigned>(64 - exponent);
        TZ mm;
        mpz_set_ui(mm.z, static_cast<unsigned long>(m));
        const auto power = [](unsigned bits) {
            TZ r(1);
            mpz_mul_2exp(r.z, r.z, bits);
            return r;
        };
        const bool powerOfTwo = m == std::uint64_t{1} << 63;
        const bool aboveLow =
            powerOfTwo ? AtLeast(TZ(4) * mm - TZ(1), power(e + 2), 0) : AtLeast(TZ(2) * mm - TZ(1), power(e + 1), 0);
        // Below the upper midpoint (no value here lies on one).
        const TZ high = TZ(2) * mm + TZ(1);
        const bool belowHigh = !AtLeast(high, power(e + 1), 0);
        return aboveLow && belowHigh;
    }
};

struct TTable {
    std::vector<std::vector<std::optional<long>>> X;  // value X / 10^S; none: blank
    unsigned S = 0;
};

TExact Oracle(const TTable& t, std::size_t i, std::size_t j, bool tendency, bool pairwise, unsigned minItems)
{
    TExact e;
    e.Tendency = tendency;
    e.U = TZ::Pow10(t.S);
    TZ c(0), sx(0), sy(0), sxx(0), syy(0), sxy(0), n(0);
    for (std::size_t k = 0; k < t.X[i].size(); ++k) {
        if (pairwise && (!t.X[i][k] || !t.X[j][k]))
            continue;
        const TZ x(t.X[i][k].value_or(0)), y(t.X[j][k].value_or(0));
        c = c + TZ(1);
        sx = sx + x;
        sy = sy + y;
        sxx = sxx + x * x;
        syy = syy + y * y;
        sxy = sxy + x * y;
        const TZ d = x.Abs() - y.Abs();
        n = n + d * d;
    }
    if (pairwise && (c.Sign() == 0 || Cmp(c, TZ(static_cast<long>(minItems))) < 0))
        return e;
    e.N = n;
    e.HasValue = true;
    if (!tendency)
        return e;
    const TZ vx = c * sxx - sx * sx, vy = c * syy - sy * sy;
    if (vx.Sign() == 0 || vy.Sign() == 0) {
        e.HasValue = !pairwise;
        e.Rad = TZ(0);
        return e;
    }
    e.Num = c * sxy - sx * sy;
    e.Rad = vx * vy;
    return e;
}

std::string CellText(long x, unsigned s)
{
    std::string digits = std::to_string(x < 0 ? -x : x);
    if (s > 0) {
        if (digits.size() <= s)
            digits.insert(0, s + 1 - digits.size(), '0');
        digits.insert(digits.size() - s, ".");
    }
    return (x < 0 ? "-" : "") + digits;
}

std::string WriteCsv(const TTable& t)
{
    // Each test process its own file: ctest runs the cases side by side.
    const std::string path = ::testing::TempDir() + "/exact_arithmetic_" + std::to_string(::getpid()) + ".csv";
    std::ofstream out(path, std::ios::binary);
    out << "name";
    for (std::size_t k = 0; k < t.X[0].size(); ++k)
        out << ",q" << k;
    out << "\n";
    for (std::size_t p = 0; p < t.X.size(); ++p) {
        out << "p" << p;
        for (const auto& cell : t.X[p])
            out << "," << (cell ? CellText(*cell, t.S) : "");
        out << "\n";
    }
    return path;
}

// Splits the result file's lines into fields (no quoted fields here).
std::vector<std::vector<std::string>> Fields(const std::string& file)
{
    std::vector<std::vector<std::string>> lines;
    std::size_t at = 0;
    while (at < file.size()) {
        const std::size_t end = file.find("\r\n", at);
        const std::string line = file.substr(at, end - at);
        std::vector<std::string> fields;
        std::size_t from = 0;
        for (;;) {
            const std::size_t comma = line.find(',', from);
            fields.push_back(line.substr(from, comma - from));
            if (comma == std::string::npos)
                break;
            from = comma + 1;
        }
        lines.push_back(fields);
        at = end + 2;
    }
    return lines;
}

// Runs the table in exact arithmetic with both measures and checks every
// value and every text at 0 to 10 decimals against the oracle.
void CheckAgainstOracle(const TTable& t, bool pairwise, unsigned minItems)
{
    TCsv csv;
    ASSERT_TRUE(csv.Load(WriteCsv(t).c_str()));
    TDataSet dataSet;
    ASSERT_TRUE(BuildDataSet(csv, TNumberFormat(), dataSet));
    std::vector<std::int32_t> items(dataSet.ItemCount());
    for (std::size_t k = 0; k < items.size(); ++k)
        items[k] = static_cast<std::int32_t>(k);
    for (const bool tendency : {false, true}) {
        SCOPED_TRACE(tendency ? "tendency" : "value");
        TCalcOptions options;
        options.Measure = tendency ? TMeasure::Tendency : TMeasure::Value;
        options.Missing = pairwise ? TMissingRule::Pairwise : TMissingRule::Zero;
        options.MinItems = minItems;
        options.Arithmetic = TArithmetic::Exact;
        const std::unique_ptr<TCalculator> calculator = CreateCalculator(options, dataSet, items);
        calculator->RunAll(2);
        const std::size_t n = t.X.size();
        std::vector<TExact> exact(n * n);
        for (std::size_t i = 0; i < n; ++i) {
            EXPECT_EQ(calculator->GetValue(static_cast<int>(i), static_cast<int>(i)), 1.0L);
            for (std::size_t j = i + 1; j < n; ++j) {
                exact[i * n + j] = Oracle(t, i, j, tendency, pairwise, minItems);
                const long double v = calculator->GetValue(static_cast<int>(i), static_cast<int>(j));
                if (!exact[i * n + j].HasValue) {
                    EXPECT_TRUE(std::isnan(v)) << i << "," << j;
                    continue;
                }
                EXPECT_LE(std::fabs(v), 1.0L);
                EXPECT_TRUE(exact[i * n + j].IsNearest(v)) << i << "," << j << " " << static_cast<double>(v);
            }
        }
        TResultMatrixText text(TNumberFormat{});
        text.SetCalculator(calculator.get());
        for (unsigned d = 0; d <= 10; ++d) {
            text.SetDecimals(static_cast<int>(d));
            const auto lines = Fields(text.BuildCsvFile());
            ASSERT_EQ(lines.size(), n + 1);
            for (std::size_t row = 1; row <= n; ++row) {
                for (std::size_t col = 1; col <= n; ++col) {
                    if (row == col)
                        continue;
                    const std::size_t i = std::min(row, col) - 1, j = std::max(row, col) - 1;
                    const TExact& e = exact[i * n + j];
                    const std::string want = e.HasValue ? e.Text(d) : "";
                    ASSERT_EQ(lines[row][col], want) << "pair " << i << "," << j << " at " << d << " decimals";
                    // The cell text of the grid is the file's.
                    if (row < 4 && col < 4) {
                        EXPECT_EQ(text.GetCellText(static_cast<int>(col), static_cast<int>(row)),
                                  std::u16string(want.begin(), want.end()));
                    }
                }
            }
        }
    }
}

TTable Random(std::size_t persons, std::size_t items, long offset, long spread, unsigned s, double blanks,
              unsigned seed)
{
    std::mt19937_64 random(seed);
    TTable t;
    t.S = s;
    t.X.assign(persons, std::vector<std::optional<long>>(items));
    for (auto& row : t.X) {
        for (auto& cell : row) {
            if (std::uniform_real_distribution<double>(0, 1)(random) < blanks)
                continue;
            cell = offset + std::uniform_int_distribution<long>(-spread, spread)(random);
        }
    }
    return t;
}

// Survey answers 1 to 5, whose tendencies are worked out a row of pairs at
// a time in doubles (in SSE2 with the generic loop, as on a processor
// without AVX2), with every loop this processor runs: random persons with
// copies (r = 1), mirrors (r = -1), a constant person and persons at
// r = +-1/2; then rows of more pairs than are worked out at once, their
// values only.
TEST(ExactArithmetic, AnswersOfFiveLevelsRowByRow)
{
    TTable t = Random(41, 7, 3, 2, 0, 0.0, 7);
    std::vector<std::optional<long>> mirror;
    for (const auto& cell : t.X[1])
        mirror.push_back(6 - *cell);
    t.X.push_back(t.X[0]);
    t.X.push_back(mirror);
    t.X.push_back({4, 4, 4, 4, 4, 4, 4});
    t.X.push_back({1, 2, 3, 4, 1, 1, 1});
    t.X.push_back({1, 3, 2, 4, 1, 1, 1});
    const TTable wide = Random(700, 4, 3, 2, 0, 0.0, 8);
    TCsv csv;
    ASSERT_TRUE(csv.Load(WriteCsv(wide).c_str()));
    TDataSet dataSet;
    ASSERT_TRUE(BuildDataSet(csv, TNumberFormat(), dataSet));
    TCalcOptions options{.Measure = TMeasure::Tendency};
    options.Arithmetic = TArithmetic::Exact;

    for (const std::string& kernel : TExactSums::SupportedKernels()) {
        SCOPED_TRACE(kernel);
        const TForcedKernel forced(kernel);
        CheckAgainstOracle(t, false, 2);

        const std::unique_ptr<TCalculator> calculator = CreateCalculator(options, dataSet, {0, 1, 2, 3});
        calculator->RunAll(2);
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < wide.X.size(); ++i) {
            for (std::size_t j = i + 1; j < wide.X.size(); ++j) {
                const long double v = calculator->GetValue(static_cast<int>(i), static_cast<int>(j));
                if (!Oracle(wide, i, j, true, false, 2).IsNearest(v) && wrong++ < 5)
                    ADD_FAILURE() << i << "," << j << " " << static_cast<double>(v);
            }
        }
        EXPECT_EQ(wrong, 0u);
    }
}

TEST(ExactArithmetic, AnswersWithAMillionOffsetAndBlanksPairByPair)
{
    TTable t = Random(30, 12, 1'000'000, 2, 0, 0.15, 1);
    CheckAgainstOracle(t, true, 2);
    CheckAgainstOracle(t, true, 8);
}

TEST(ExactArithmetic, AnswersWithBlanksAsZero)
{
    CheckAgainstOracle(Random(25, 12, 1'000'003, 2, 0, 0.1, 2), false, 2);
}

TEST(ExactArithmetic, TwoDecimalRealsWithALargeLevel)
{
    // 123456.78 +- 999.99
    CheckAgainstOracle(Random(20, 15, 12'345'678, 99'999, 2, 0.0, 3), false, 2);
    CheckAgainstOracle(Random(20, 15, -12'345'678, 99'999, 2, 0.2, 4), true, 3);
}

TEST(ExactArithmetic, ValuesBeyond128BitSums)
{
    // 18 significant digits over 10^9: the products need more than 128 bits.
    TTable t = Random(8, 6, 0, 900'000'000'000'000'000L, 9, 0.0, 5);
    CheckAgainstOracle(t, false, 2);
    t.X[1][2].reset();
    CheckAgainstOracle(t, true, 2);
    // Values beyond 2^62 themselves: big integers throughout.
    CheckAgainstOracle(Random(6, 5, 0, 9'000'000'000'000'000'000L, 3, 0.1, 6), true, 2);
}

TEST(ExactArithmetic, HalvesAndConstantRows)
{
    // Distances 0, 1, 3, 7, 15 (similarities 1, 1/2, 1/4, 1/8, 1/16), r of
    // 1/2 and -1/2, a constant person and one whose shared answers are.
    TTable t;
    t.X = {
        {0, 0, 0, 0},   {1, 0, 0, 0}, {3, 0, 0, 0}, {7, 0, 0, 0}, {15, 0, 0, 0},
        {1, 2, 3, 4},   {1, 3, 2, 4}, {4, 2, 3, 1}, {5, 5, 5, 5}, {2, 2, std::nullopt, 9},
        {-3, 3, -1, 1},
    };
    CheckAgainstOracle(t, false, 2);
    CheckAgainstOracle(t, true, 2);
    // The same at one decimal: 0.25 at 1 decimal is a half, and 0.05 ...
    t.S = 1;
    CheckAgainstOracle(t, false, 2);
}

TEST(ExactArithmetic, RandomTablesWithTiesAndManyLevels)
{
    for (unsigned seed = 10; seed < 16; ++seed) {
        SCOPED_TRACE(seed);
        CheckAgainstOracle(Random(12, 3 + seed % 5, static_cast<long>(seed) * 1'000'000, 3, seed % 3, 0.2, seed),
                           seed % 2 == 0, 1 + seed % 3);
    }
}

TEST(ExactArithmetic, ValuesThatAreNoDecimalAreRefusedWithTheirPlace)
{
    const std::string path = ::testing::TempDir() + "/exact_refused_" + std::to_string(::getpid()) + ".csv";
    std::ofstream(path, std::ios::binary) << "h,a,b\nx,1,2\ny,3,1.00000000000000000000001\n";
    TCsv csv;
    ASSERT_TRUE(csv.Load(path.c_str()));
    TDataSet dataSet;
    ASSERT_TRUE(BuildDataSet(csv, TNumberFormat(), dataSet));
    TCalcOptions options;
    options.Arithmetic = TArithmetic::Exact;
    try {
        CreateCalculator(options, dataSet, {0, 1});
        FAIL() << "no error";
    } catch (const EExactInput& e) {
        EXPECT_EQ(e.Kind(), EExactInput::TKind::NotDecimal);
        EXPECT_EQ(e.Person(), 1u);
        EXPECT_EQ(e.Item(), 1u);
    }
    // The item not chosen is no matter; the extended arithmetic takes any value.
    EXPECT_NO_THROW(CreateCalculator(options, dataSet, {0}));
    options.Arithmetic = TArithmetic::Extended;
    EXPECT_NO_THROW(CreateCalculator(options, dataSet, {0, 1}));
}

TEST(ExactArithmetic, ScaledItemsKeepTheDiagonalAndTheRange)
{
    TTable t = Random(30, 6, 500, 400, 2, 0.1, 21);
    TCsv csv;
    ASSERT_TRUE(csv.Load(WriteCsv(t).c_str()));
    TDataSet dataSet;
    ASSERT_TRUE(BuildDataSet(csv, TNumberFormat(), dataSet));
    for (const TItemScaling scaling : {TItemScaling::ZScore, TItemScaling::Range}) {
        for (const TMeasure measure : {TMeasure::Value, TMeasure::Tendency}) {
            TCalcOptions options{.Measure = measure, .Missing = TMissingRule::Pairwise, .Scaling = scaling};
            options.Arithmetic = TArithmetic::Exact;
            const auto calculator = CreateCalculator(options, dataSet, {0, 1, 2, 3, 4, 5});
            calculator->RunAll(1);
            for (int i = 0; i < 30; ++i) {
                EXPECT_EQ(calculator->GetValue(i, i), 1.0L);
                for (int j = i + 1; j < 30; ++j) {
                    const long double v = calculator->GetValue(i, j);
                    EXPECT_TRUE(std::isnan(v) || (std::fabs(v) <= 1 && (measure == TMeasure::Tendency || v > 0)));
                }
            }
        }
    }
}

}  // namespace
