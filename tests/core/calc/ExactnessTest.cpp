// Both measures, however the pairs are run, against the plain pair-by-pair
// arithmetic on random data, bit for bit.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ReferenceMeasures.h"
#include "TestPersons.h"
#include "calc/TEuclideanCalculator.h"
#include "calc/TPairsAhead.h"
#include "calc/TPearsonCalculator.h"

namespace {

using TItems = std::vector<std::int32_t>;
using TReference = long double (*)(const TPerson&, const TPerson&, const TItems&);

// Pairs a calculator factory with the plain reference for the same measure, so every test treats
// both measures alike.
struct TMeasure {
    const char* name;
    // Builds a fresh calculator from copies of the persons and items.
    std::function<std::unique_ptr<TCalculator>(TPersonList, TItems)> make;
    TReference reference;
};

const TMeasure Measures[] = {
    {"euclidean",
     [](TPersonList p, TItems i) { return std::make_unique<TEuclideanCalculator>(std::move(p), std::move(i)); },
     Reference::Euclidean},
    {"pearson",
     [](TPersonList p, TItems i) { return std::make_unique<TPearsonCalculator>(std::move(p), std::move(i)); },
     Reference::Pearson},
};

// Equal means the same 10 bytes here too, so 0 and -0 differ.
bool SameBits(long double a, long double b)
{
    return std::memcmp(&a, &b, 10) == 0;
}

// Prints 21 significant digits, enough to tell apart any two values with a 64-bit significand, for
// the failure message.
std::string Bits(long double x)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.21Lg", x);
    return text;
}

// Every pair of calc against the reference.
void ExpectReference(const TMeasure& measure, TCalculator& calc, const TItems& items, const std::string& what)
{
    // Compares every pair i < j and stops at the first mismatch, printing both values.
    const TPersonList& persons = calc.GetPersons();
    const int n = calc.GetPersonCount();
    for (int i = 0; i < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            const long double expected = measure.reference(persons[i], persons[j], items);
            ASSERT_TRUE(SameBits(calc.GetValue(i, j), expected))
                << what << " pair " << i << "," << j << ": " << Bits(calc.GetValue(i, j)) << " != " << Bits(expected);
        }
    }
}

// Data sets: random values; the same with a value that no double holds
// (kept as 80-bit values then); rows that are constant, on a large common
// level or exactly in line with others; a repeated, unordered item list.
struct TDataSet {
    const char* name;
    TPersonList persons;
    TItems items;
};

std::vector<TDataSet> DataSets()
{
    std::vector<TDataSet> sets;
    // The item list repeats 3 and 8, leaves out 4 and 6, and is out of order.
    sets.push_back({"random", TestPersons::Random(23, 9, 1), {3, 0, 5, 3, 1, 8, 8, 2}});
    TPersonList wide = TestPersons::Random(19, 6, 2);
    std::vector<long double> v = wide[4].Values();
    // 2.5e400 overflows a double and -1e-4000 lies below its smallest subnormal, so these values
    // exist only as long double.
    v[1] = 2.5e400L;
    v[2] = -1e-4000L;
    wide[4] = TPerson(wide[4].Name(), v);
    sets.push_back({"beyond double", wide, {1, 2, 0, 5, 4}});
    sets.push_back({"tendency edge cases", TestPersons::TendencyEdgeCases(36, 7, 4), {0, 1, 2, 3, 4, 5, 6}});
    // The second edge-case set uses only items 4 and 1, with item 4 twice.
    sets.push_back({"tendency edge cases, few items", TestPersons::TendencyEdgeCases(36, 7, 5), {4, 1, 4}});
    // Items 299, 297, ..., 1: every odd column in falling order, 150 in all.
    sets.push_back({"many items", TestPersons::Random(41, 300, 3), [] {
                        TItems items;
                        for (int k = 299; k >= 0; k -= 2)
                            items.push_back(k);
                        return items;
                    }()});
    return sets;
}

TEST(Exactness, StepAndComputeMatchThePlainArithmetic)
{
    for (const TMeasure& measure : Measures) {
        for (const TDataSet& set : DataSets()) {
            const std::string what = std::string(measure.name) + " / " + set.name;
            auto calc = measure.make(set.persons, set.items);
            // Steps through every pair once before any value is read.
            for (std::uint64_t s = 0; s < calc->GetPairCount(); ++s)
                calc->Step();
            ExpectReference(measure, *calc, set.items, what);

            const TPersonList& p = calc->GetPersons();
            // Every third person with the next, (0,1), (3,4), ...; Compute must give the reference
            // value in both argument orders.
            for (std::size_t i = 0; i + 1 < p.size(); i += 3) {
                const long double expected = measure.reference(p[i], p[i + 1], set.items);
                EXPECT_TRUE(SameBits(calc->Compute(p[i], p[i + 1]), expected)) << what;
                EXPECT_TRUE(SameBits(calc->Compute(p[i + 1], p[i]), expected)) << what;
            }
        }
    }
}

TEST(Exactness, RunAllMatchesStepsOnAnyThreadCount)
{
    for (const TMeasure& measure : Measures) {
        for (const TDataSet& set : DataSets()) {
            // The thread counts include 0; stepping 6 pairs first checks that RunAll goes on from
            // where Step left off.
            for (unsigned threads : {1u, 2u, 3u, 0u}) {
                for (std::uint64_t stepsFirst : {0, 6}) {
                    const std::string what = std::string(measure.name) + " / " + set.name + " / " +
                        std::to_string(threads) + " threads after " + std::to_string(stepsFirst) + " steps";
                    auto calc = measure.make(set.persons, set.items);
                    for (std::uint64_t s = 0; s < stepsFirst; ++s)
                        calc->Step();
                    calc->RunAll(threads);
                    EXPECT_EQ(calc->GetPairsDone(), calc->GetPairCount()) << what;
                    ExpectReference(measure, *calc, set.items, what);
                }
            }
        }
    }
}

TEST(Exactness, RunAllFromNoPersonsToMany)
{
    // 600 persons fill a pair cache of several megabytes.
    for (const TMeasure& measure : Measures) {
        // 0 and 1 persons have no pairs, and 2 have exactly one.
        for (std::size_t n : {0, 1, 2, 3, 5, 600}) {
            const TPersonList persons = TestPersons::Random(n, 4, 10 + n);
            auto calc = measure.make(persons, {0, 1, 2, 3});
            if (n > 1) {
                // Before any run, the values read 0.
                EXPECT_EQ(calc->GetValue(0, 1), 0);
                EXPECT_EQ(calc->GetValue(static_cast<int>(n) - 2, static_cast<int>(n) - 1), 0);
            }
            calc->RunAll(2);
            EXPECT_EQ(calc->GetPairsDone(), calc->GetPairCount());
            ExpectReference(measure, *calc, {0, 1, 2, 3}, measure.name + std::to_string(n));
            // A Step after all pairs are done leaves the count as it is.
            calc->Step();
            EXPECT_EQ(calc->GetPairsDone(), calc->GetPairCount());
        }
    }
}

// Reveals the pairs of worker threads until they are done.
void RevealAll(TCalculator& calc, unsigned threads)
{
    TPairsAhead ahead(calc, threads);
    // The loop ends once WaitUntil reports true within a 2 ms deadline; Reveal runs after each
    // failed wait and once more after the loop, so the last pairs are revealed too.
    while (!ahead.WaitUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(2)))
        ahead.Reveal();
    ahead.Reveal();
}

TEST(Exactness, PairsAheadMatchThePlainArithmetic)
{
    std::vector<TDataSet> sets = DataSets();
    // 600 persons make several chunks.
    sets.push_back({"600 persons", TestPersons::Random(600, 4, 610), {0, 1, 2, 3}});
    for (const TMeasure& measure : Measures) {
        for (const TDataSet& set : sets) {
            for (unsigned threads : {1u, 2u, 0u}) {
                const std::string what =
                    std::string(measure.name) + " / " + set.name + " / " + std::to_string(threads) + " threads";
                auto calc = measure.make(set.persons, set.items);
                // One pair is stepped first, so TPairsAhead starts on a calculator that has
                // already done a pair.
                calc->Step();
                RevealAll(*calc, threads);
                EXPECT_EQ(calc->GetPairsDone(), calc->GetPairCount()) << what;
                ExpectReference(measure, *calc, set.items, what);
            }
        }
    }
}

// Many items make many small pieces of work for the threads; the failure
// lies well inside the run. Item 0 of persons 0..11 lies halfway between
// that of persons 12..39 and 40..49, whose differences square beyond the
// largest number: the first failing pair is (12, 40).
TEST(Exactness, RunAllStopsAtTheFirstFailingPairOfManyPieces)
{
    const std::size_t n = 50;
    const std::size_t m = 1024;
    TPersonList persons = TestPersons::Random(n, m, 7);
    for (std::size_t p = 0; p < n; ++p) {
        std::vector<long double> v = persons[p].Values();
        // 0.6e2466 squared is 3.6e4931, below the long double maximum of about 1.19e4932, while
        // 1.2e2466 squared is 1.44e4932, beyond it, so only persons 12..39 paired with 40..49
        // overflow.
        v[0] = p < 12 ? 0.6e2466L : p < 40 ? 0.0L : 1.2e2466L;
        persons[p] = TPerson(persons[p].Name(), v);
    }
    TItems items;
    for (std::size_t k = 0; k < m; ++k)
        items.push_back(static_cast<std::int32_t>(k));
    // The pairs before (12, 40) in row order: rows 0..11 give 49 + 48 + ... + 38 = 12 * 49 - 66 =
    // 522, and row 12 gives (12,13)..(12,39), 27 more, so 549.
    const std::uint64_t failing = 12 * 49 - 66 + (40 - 13);

    TEuclideanCalculator stepped(persons, items);
    for (std::uint64_t s = 0; s < failing; ++s)
        stepped.Step();
    // The failing pair throws and is not counted as done.
    EXPECT_THROW(stepped.Step(), EFloatingPointError);
    EXPECT_EQ(stepped.GetPairsDone(), failing);

    for (unsigned threads : {1u, 2u, 3u}) {
        TEuclideanCalculator calc(persons, items);
        // On any thread count the run must stop at the same pair and keep every value before it.
        EXPECT_THROW(calc.RunAll(threads), EFloatingPointError);
        EXPECT_EQ(calc.GetPairsDone(), failing);
        for (int i = 0; i < static_cast<int>(n); ++i)
            for (int j = i + 1; j < static_cast<int>(n); ++j)
                ASSERT_TRUE(SameBits(calc.GetValue(i, j), stepped.GetValue(i, j))) << i << "," << j;
        // After the failure, Step throws again and the count stays at the failing pair.
        EXPECT_THROW(calc.Step(), EFloatingPointError);
        EXPECT_EQ(calc.GetPairsDone(), failing);
    }

    // Pairs revealed from worker threads stop at the same pair with the same error.
    TFloatingPointFault stepFault = TFloatingPointFault::Other;
    try {
        stepped.Step();
    } catch (const EFloatingPointError& e) {
        stepFault = e.Fault();
    }
    EXPECT_EQ(stepFault, TFloatingPointFault::Overflow);
    for (unsigned threads : {1u, 2u, 3u}) {
        TEuclideanCalculator calc(persons, items);
        bool failed = false;
        try {
            // RevealAll must throw the same fault the stepped calculator gave.
            RevealAll(calc, threads);
        } catch (const EFloatingPointError& e) {
            failed = true;
            EXPECT_EQ(e.Fault(), stepFault);
        }
        EXPECT_TRUE(failed);
        EXPECT_EQ(calc.GetPairsDone(), failing);
        for (int i = 0; i < static_cast<int>(n); ++i)
            for (int j = i + 1; j < static_cast<int>(n); ++j)
                ASSERT_TRUE(SameBits(calc.GetValue(i, j), stepped.GetValue(i, j))) << i << "," << j;
    }
}

}  // namespace
