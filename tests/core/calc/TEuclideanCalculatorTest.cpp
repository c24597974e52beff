// Value similarity on small hand-made cases.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "TestPersons.h"
#include "calc/TEuclideanCalculator.h"

namespace {

// One pair of persons given as rows of values, the item indices to compare, and the value expected
// for the pair.
struct TCase {
    const char* what;
    std::vector<long double> a;
    std::vector<long double> b;
    std::vector<std::int32_t> items;
    long double expected;
};

TEST(EuclideanCalculator, WorkedExamples)
{
    // The expected values are 1/(1+d), with d taken between magnitudes. {1} vs {4} gives d=3 and
    // 0.25, and (3,4) gives d=5 and 1/6. -3 vs 3 gives d=0 and 1, and an item listed twice counts
    // twice, so d=sqrt(9+9).
    const TCase cases[] = {
        {"no items", {1, 2}, {5, 9}, {}, 1},
        {"equal on the items, not elsewhere", {1, 7, 3}, {1, -2, 3}, {0, 2}, 1},
        {"one item", {1}, {4}, {0}, 0.25L},
        {"two items", {1, 2}, {4, 6}, {0, 1}, 1 / 6.0L},
        {"opposite signs", {-3}, {3}, {0}, 1},
        {"opposite signs, two items", {-1, -2}, {1, 2}, {0, 1}, 1},
        {"an item listed twice", {1}, {4}, {0, 0}, 1 / (1 + std::sqrt(18.0L))},
    };
    for (const TCase& c : cases) {
        // Two persons have a single pair, so one Step fills both of its cells.
        TEuclideanCalculator calc(TestPersons::FromRows({c.a, c.b}), c.items);
        EXPECT_EQ(calc.Compute(calc.GetPersons()[0], calc.GetPersons()[1]), c.expected) << c.what;
        EXPECT_EQ(calc.Compute(calc.GetPersons()[1], calc.GetPersons()[0]), c.expected) << c.what;
        calc.Step();
        EXPECT_EQ(calc.GetValue(0, 1), c.expected) << c.what;
        EXPECT_EQ(calc.GetValue(1, 0), c.expected) << c.what;
    }
}

TEST(EuclideanCalculator, OverflowFailsThePairEveryTime)
{
    // Person 2's square overflows against persons 0 and 1, not against 3.
    TEuclideanCalculator calc(TestPersons::FromRows({{1}, {2}, {1e3000L}, {-1e3000L}}), {0});
    // (0,1) has magnitudes 1 and 2, so d=1 and the value is 1/2.
    calc.Step();  // (0,1)
    const long double first = calc.GetValue(0, 1);
    EXPECT_EQ(first, 0.5L);
    // The next pair, (0,2), overflows its square. Each try throws Overflow, keeps the cursor at 1
    // and cell (0,2) at 0, and leaves (0,1) as it was.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            calc.Step();
            FAIL() << "no error";
        } catch (const EFloatingPointError& e) {
            EXPECT_EQ(e.Fault(), TFloatingPointFault::Overflow);
        }
        EXPECT_EQ(calc.GetPairsDone(), 1u);
        EXPECT_EQ(calc.GetValue(0, 2), 0);
        EXPECT_EQ(calc.GetValue(0, 1), first);
    }
    EXPECT_THROW(calc.Compute(calc.GetPersons()[2], calc.GetPersons()[0]), EFloatingPointError);
    // Equal magnitudes do not overflow.
    EXPECT_EQ(calc.Compute(calc.GetPersons()[2], calc.GetPersons()[3]), 1);
}

TEST(EuclideanCalculator, ValuesBeyondDoubleRangeAreExact)
{
    // Neither value fits a double; the distance is still the plain one.
    TEuclideanCalculator calc(TestPersons::FromRows({{3e400L, 1e-4000L}, {-7e400L, 0}}), {0, 1});
    calc.Step();
    // The magnitudes 3e400 and 7e400 differ by 4e400, and the second item adds its tiny square.
    EXPECT_EQ(calc.GetValue(0, 1), 1 / (std::sqrt((4e400L) * (4e400L) + 1e-4000L * 1e-4000L) + 1));
}

}  // namespace
