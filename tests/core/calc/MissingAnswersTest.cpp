// Missing answers left out pair by pair, and items scaled before the
// measure: the calculators against the plain measures over the items each
// pair shares, and against values worked by hand.
#include "calc/CalculatorFactory.h"
#include "calc/TEuclideanCalculator.h"
#include "calc/TExactSums.h"
#include "calc/TPearsonCalculator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ReferenceMeasures.h"
#include "TestPersons.h"

namespace {

constexpr long double NaN = std::numeric_limits<long double>::quiet_NaN();

// Bit for bit, a NaN (no value) matching a NaN.
bool Same(long double a, long double b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    return std::memcmp(&a, &b, 10) == 0;
}

// The pair's value the plain way: the full measure over the items both
// persons answered; no value with fewer than minItems of them, and for r
// when either person's shared values are all equal.
long double ReferencePairwise(TMeasure measure, const TPerson& a, const TPerson& b,
                              const std::vector<std::int32_t>& items, std::uint32_t minItems)
{
    std::vector<long double> x, y;
    for (std::int32_t k : items) {
        if (!std::isnan(a.Values()[k]) && !std::isnan(b.Values()[k])) {
            x.push_back(a.Values()[k]);
            y.push_back(b.Values()[k]);
        }
    }
    if (x.size() < minItems)
        return NaN;
    std::vector<std::int32_t> shared(x.size());
    for (std::size_t k = 0; k < shared.size(); ++k)
        shared[k] = static_cast<std::int32_t>(k);
    const TPerson sharedA(u"a", x), sharedB(u"b", y);
    if (measure == TMeasure::Value)
        return Reference::Euclidean(sharedA, sharedB, shared);
    const auto constant = [](const std::vector<long double>& v) {
        return std::all_of(v.begin(), v.end(), [&v](long double e) { return e == v.front(); });
    };
    if (constant(x) || constant(y))
        return NaN;
    return Reference::Pearson(sharedA, sharedB, shared);
}

// Random persons with about one value in five missing (NaN); every few
// persons answer only one or two items, and some give one value throughout.
TPersonList WithGaps(std::size_t n, std::size_t columns, std::uint64_t seed)
{
    TPersonList persons = TestPersons::Random(n, columns, seed);
    std::mt19937_64 random(seed);
    std::uniform_int_distribution<int> die(0, 4);
    for (std::size_t p = 0; p < n; ++p) {
        std::vector<long double> v = persons[p].Values();
        for (std::size_t k = 0; k < columns; ++k) {
            if (p % 9 == 4 ? k > 1 : die(random) == 0)
                v[k] = NaN;
        }
        if (p % 11 == 6)
            for (long double& value : v)
                value = std::isnan(value) ? value : 3;
        persons[p] = TPerson(persons[p].Name(), v);
    }
    return persons;
}

std::unique_ptr<TCalculator> Pairwise(TMeasure measure, const TPersonList& persons,
                                      const std::vector<std::int32_t>& items, std::uint32_t minItems)
{
    const TMissingAnswers answers{.Pairwise = true, .MinItems = minItems};
    if (measure == TMeasure::Value)
        return std::make_unique<TEuclideanCalculator>(persons, items, TSumPath::Fastest, answers);
    return std::make_unique<TPearsonCalculator>(persons, items, TSumPath::Fastest, answers);
}

}  // namespace

// The example of a blank answer: 佐藤 (1, 2, 3) and 鈴木 (1, blank, 3).
TEST(MissingAnswersTest, BlankAnswerIsLeftOutOfItsPair)
{
    const TPersonList persons = {TPerson(u"佐藤", {1, 2, 3}), TPerson(u"鈴木", {1, 0, 3})};
    TMissingCells missing(2, 3);
    missing.Mark(1, 1);
    const std::vector<std::int32_t> items{0, 1, 2};

    auto run = [&](TMeasure measure, TMissingRule rule) {
        auto calculator = CreateCalculator(TCalcOptions{.Measure = measure, .Missing = rule}, persons, items, missing);
        calculator->RunAll(1);
        return calculator->GetValue(0, 1);
    };
    EXPECT_NEAR(run(TMeasure::Tendency, TMissingRule::Zero), 0.6547L, 1e-4L);
    EXPECT_EQ(run(TMeasure::Tendency, TMissingRule::Pairwise), 1.0L);
    EXPECT_EQ(run(TMeasure::Value, TMissingRule::Zero), 1 / (1 + 2.0L));
    EXPECT_EQ(run(TMeasure::Value, TMissingRule::Pairwise), 1.0L) << "the shared answers are equal";

    // Too few shared items: no value.
    auto strict =
        CreateCalculator(TCalcOptions{.Measure = TMeasure::Value, .Missing = TMissingRule::Pairwise, .MinItems = 3},
                         persons, items, missing);
    strict->RunAll(1);
    EXPECT_TRUE(std::isnan(strict->GetValue(1, 0)));
    EXPECT_EQ(strict->GetPairsWithoutValue(), 1u);
}

// Every pair, by Step and by RunAll on several threads, against the plain
// measures over the shared items, for several least numbers of them.
TEST(MissingAnswersTest, PairsMatchThePlainMeasuresOverTheirSharedItems)
{
    const TPersonList persons = WithGaps(41, 9, 7);
    const std::vector<std::int32_t> items{0, 2, 3, 4, 5, 7, 8};
    for (const TMeasure measure : {TMeasure::Value, TMeasure::Tendency}) {
        for (const std::uint32_t minItems : {1u, 2u, 5u}) {
            SCOPED_TRACE(testing::Message()
                         << (measure == TMeasure::Value ? "value" : "tendency") << ", at least " << minItems);
            auto stepped = Pairwise(measure, persons, items, minItems);
            for (std::uint64_t p = 0; p < stepped->GetPairCount(); ++p)
                stepped->Step();
            auto threaded = Pairwise(measure, persons, items, minItems);
            threaded->RunAll(3);
            std::uint64_t without = 0;
            for (int i = 0; i < 41; ++i) {
                for (int j = i + 1; j < 41; ++j) {
                    const long double expected = ReferencePairwise(measure, persons[i], persons[j], items, minItems);
                    without += std::isnan(expected) ? 1 : 0;
                    ASSERT_TRUE(Same(stepped->GetValue(i, j), expected)) << i << "," << j;
                    ASSERT_TRUE(Same(threaded->GetValue(j, i), expected)) << i << "," << j;
                    ASSERT_TRUE(Same(stepped->Compute(persons[i], persons[j]), expected)) << i << "," << j;
                }
            }
            EXPECT_GT(without, 0u);
            EXPECT_EQ(threaded->GetPairsWithoutValue(), without);
            EXPECT_EQ(stepped->GetPairsWithoutValue(), without);
        }
    }
}

// Without missing answers, leaving them out changes nothing but the pairs
// that have no value: both take the exact sums for small integers.
TEST(MissingAnswersTest, WithoutGapsPairwiseGivesTheFullMeasure)
{
    TPersonList persons = TestPersons::Random(30, 6, 3);
    for (TPerson& person : persons) {
        std::vector<long double> v = person.Values();
        for (long double& value : v)
            value = std::round(value / 100);
        person = TPerson(person.Name(), v);
    }
    persons[5] = TPerson(u"flat", std::vector<long double>(6, 4));
    const std::vector<std::int32_t> items{0, 1, 2, 3, 4, 5};

    TEuclideanCalculator fullValue(persons, items);
    TPearsonCalculator fullTendency(persons, items);
    ASSERT_TRUE(fullValue.UsesExactSums());
    ASSERT_TRUE(fullTendency.UsesExactSums());
    fullValue.RunAll(2);
    fullTendency.RunAll(2);
    const TMissingAnswers answers{.Pairwise = true, .MinItems = 2};
    TEuclideanCalculator value(persons, items, TSumPath::Fastest, answers);
    TPearsonCalculator tendency(persons, items, TSumPath::Fastest, answers);
    EXPECT_TRUE(value.UsesExactSums());
    EXPECT_TRUE(tendency.UsesExactSums());
    value.RunAll(2);
    tendency.RunAll(2);
    for (int i = 0; i < 30; ++i) {
        for (int j = i + 1; j < 30; ++j) {
            ASSERT_TRUE(Same(value.GetValue(i, j), fullValue.GetValue(i, j))) << i << "," << j;
            if (fullTendency.IsConstant(persons[i]) || fullTendency.IsConstant(persons[j]))
                ASSERT_TRUE(std::isnan(tendency.GetValue(i, j))) << "no spread: no value, where r reads 0";
            else
                ASSERT_TRUE(Same(tendency.GetValue(i, j), fullTendency.GetValue(i, j))) << i << "," << j;
        }
    }
}

// With gaps here and there, the pairs of persons who answered every item
// take the exact sums (on every product loop of the processor) and the
// others the pairwise loops: bit for bit what the loops alone give, through
// RunAll, Step and blocks that start anywhere; and no exact sums where no
// pair could use them.
TEST(MissingAnswersTest, PairsWithoutGapsTakeTheExactSums)
{
    std::mt19937_64 random(11);
    std::uniform_int_distribution<int> answer(1, 5);
    std::vector<std::vector<long double>> rows(70, std::vector<long double>(7));
    for (std::size_t p = 0; p < rows.size(); ++p) {
        for (long double& v : rows[p])
            v = answer(random);
        if (p % 3 == 1)
            rows[p][p % 7] = NaN;
        if (p % 11 == 4)
            rows[p][(p + 2) % 7] = NaN;
        if (p % 13 == 6)
            std::fill(rows[p].begin(), rows[p].end(), 3.0L);  // no spread
        if (p % 17 == 8)
            std::fill(rows[p].begin() + 2, rows[p].end(), NaN);  // two answers left
    }
    const TPersonList persons = TestPersons::FromRows(rows);
    const std::vector<std::int32_t> items{0, 1, 2, 3, 4, 5, 6};
    const auto check = [&](TCalculator& fast, TCalculator& loops, bool steps) {
        if (steps) {
            for (std::uint64_t s = 0; s < fast.GetPairCount(); ++s) {
                fast.Step();
                loops.Step();
            }
        } else {
            fast.RunAll(2);
            loops.RunAll(2);
        }
        for (int i = 0; i < 70; ++i)
            for (int j = i + 1; j < 70; ++j)
                ASSERT_TRUE(Same(fast.GetValue(i, j), loops.GetValue(i, j))) << i << "," << j;
        std::vector<long double> run(300);
        ASSERT_EQ(fast.ComputeRun(3, 60, run.size(), run.data()), run.size());
        std::vector<long double> expected(300);
        ASSERT_EQ(loops.ComputeRun(3, 60, expected.size(), expected.data()), expected.size());
        for (std::size_t k = 0; k < run.size(); ++k)
            ASSERT_TRUE(Same(run[k], expected[k])) << k;
    };
    for (const std::string& kernel : TExactSums::SupportedKernels()) {
        SCOPED_TRACE(kernel);
        ::setenv("TAVRIN_KERNEL", kernel.c_str(), 1);
        for (const std::uint32_t minItems : {1u, 2u, 7u}) {
            const TMissingAnswers answers{.Pairwise = true, .MinItems = minItems};
            for (const bool steps : {false, true}) {
                TEuclideanCalculator fastValue(persons, items, TSumPath::Fastest, answers);
                TEuclideanCalculator loopValue(persons, items, TSumPath::Loops, answers);
                TPearsonCalculator fastTendency(persons, items, TSumPath::Fastest, answers);
                TPearsonCalculator loopTendency(persons, items, TSumPath::Loops, answers);
                ASSERT_TRUE(fastValue.UsesExactSums() && fastTendency.UsesExactSums());
                check(fastValue, loopValue, steps);
                check(fastTendency, loopTendency, steps);
            }
        }
        ::unsetenv("TAVRIN_KERNEL");
    }
    // More items needed than there are: no pair has a value, nothing to sum.
    const TMissingAnswers tooMany{.Pairwise = true, .MinItems = 8};
    EXPECT_FALSE(TEuclideanCalculator(persons, items, TSumPath::Fastest, tooMany).UsesExactSums());
    EXPECT_FALSE(TPearsonCalculator(persons, items, TSumPath::Fastest, tooMany).UsesExactSums());
}

// 1 / (1 + the distance of the values with their signs).
long double SignedSimilarity(const TPerson& a, const TPerson& b)
{
    long double sum = 0;
    for (std::size_t k = 0; k < a.Values().size(); ++k)
        sum += (a.Values()[k] - b.Values()[k]) * (a.Values()[k] - b.Values()[k]);
    return 1 / (1 + std::sqrt(sum));
}

// Scaling comes before the measure: the calculators give the plain measure
// of the values scaled by hand; value similarity of z-scores takes their
// signs, so that persons on either side of the mean differ. Item 0: 2, 4,
// 4, 4, 5, 5, 7, 9 (mean 5, deviation 2); item 1: 10 to 80 (range 70);
// item 2: constant.
TEST(MissingAnswersTest, ItemsAreScaledBeforeTheMeasure)
{
    const long double item0[] = {2, 4, 4, 4, 5, 5, 7, 9};
    TPersonList persons;
    for (int p = 0; p < 8; ++p)
        persons.emplace_back(u"p", std::vector<long double>{item0[p], 10.0L * (p + 1), 3.5L});
    const std::vector<std::int32_t> items{0, 1, 2};
    const long double z1[] = {-1.5L, -0.5L, -0.5L, -0.5L, 0, 0, 1, 2};
    const long double sd1 = std::sqrt(525.0L);  // the deviation of 10..80
    struct Case {
        TItemScaling scaling;
        std::function<std::vector<long double>(int)> row;
    };
    const Case cases[] = {
        {TItemScaling::ZScore,
         [&](int p) {
             return std::vector<long double>{z1[p], (10.0L * (p + 1) - 45) / sd1, 0};
         }},
        {TItemScaling::Range,
         [&](int p) {
             return std::vector<long double>{(item0[p] - 2) / 7, (10.0L * p) / 70, 0};
         }},
    };
    for (const Case& c : cases) {
        TPersonList scaled;
        for (int p = 0; p < 8; ++p)
            scaled.emplace_back(u"p", c.row(p));
        for (const TMeasure measure : {TMeasure::Value, TMeasure::Tendency}) {
            auto calculator = CreateCalculator(TCalcOptions{.Measure = measure, .Scaling = c.scaling}, persons, items,
                                               TMissingCells());
            calculator->RunAll(1);
            for (int i = 0; i < 8; ++i) {
                for (int j = i + 1; j < 8; ++j) {
                    const long double expected = measure == TMeasure::Tendency
                        ? Reference::Pearson(scaled[i], scaled[j], items)
                        : c.scaling == TItemScaling::ZScore ? SignedSimilarity(scaled[i], scaled[j])
                                                            : Reference::Euclidean(scaled[i], scaled[j], items);
                    EXPECT_NEAR(calculator->GetValue(i, j), expected, 1e-15L) << i << "," << j;
                }
            }
        }
    }
}
