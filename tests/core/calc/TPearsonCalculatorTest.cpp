// Tendency similarity on small hand-made cases.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ReferenceMeasures.h"
#include "TestPersons.h"
#include "calc/TPearsonCalculator.h"

namespace {

// Item indices 0 to m-1, so every value of a row is used.
std::vector<std::int32_t> FirstItems(int m)
{
    std::vector<std::int32_t> items;
    for (int k = 0; k < m; ++k)
        items.push_back(k);
    return items;
}

struct TCase {
    const char* what;
    std::vector<long double> a;
    std::vector<long double> b;
    long double expected;
};

TEST(PearsonCalculator, WorkedExamples)
{
    // Constant rows, including a single item, give 0. For "half", deviations (-1,0,1) and (-1,1,0)
    // give 1/sqrt(2*2)=0.5. The last case expects exactly -1.
    const TCase cases[] = {
        {"same tendency", {1, 2, 3}, {2, 4, 6}, 1},
        {"opposite tendency", {1, 2, 3}, {3, 2, 1}, -1},
        {"half", {1, 2, 3}, {1, 3, 2}, 0.5L},
        {"level does not matter", {1, 2, 3}, {101, 102, 103}, 1},
        {"single item", {5}, {7}, 0},
        {"all the same integer", {4, 4, 4}, {1, 2, 3}, 0},
        {"all the same integer, second", {1, 5, 3}, {-2, -2, -2}, 0},
        // The sums of such values leave a spread of a few units in the last
        // place: positive on five items, negative on ten.
        {"0.1 on five items", {0.1L, 0.1L, 0.1L, 0.1L, 0.1L}, {1, 2, 3, 4, 6}, 0},
        {"0.1 on ten items", std::vector<long double>(10, 0.1L), {1, 2, 3, 4, 5, 6, 7, 8, 9, 11}, 0},
        {"0.1 on ten items, second", {1, 2, 3, 4, 5, 6, 7, 8, 9, 11}, std::vector<long double>(10, 0.1L), 0},
        {"0.1 on three items", {0.1L, 0.1L, 0.1L}, {1, 2, 4}, 0},
        // A spread and a product sum of rounding residues alone: their ratio
        // would be about 2e-10.
        {"0.3 on seven items", std::vector<long double>(7, 0.3L), {1, 2, 5, 10, 17, 26, 37}, 0},
        // Spreads exact although tiny against the sums of squares.
        {"large common offset", {1700000000, 1700000001}, {1700000000, 1700000002}, 1},
        // The formula gives -1.00000000000000000011 here.
        {"rounding beyond -1", {0, 0.01L}, {0.09L, 0}, -1},
    };
    for (const TCase& c : cases) {
        // The single pair is checked in both argument orders and again after Step stores it.
        TPearsonCalculator calc(TestPersons::FromRows({c.a, c.b}), FirstItems(static_cast<int>(c.a.size())));
        const TPerson& a = calc.GetPersons()[0];
        const TPerson& b = calc.GetPersons()[1];
        EXPECT_EQ(calc.Compute(a, b), c.expected) << c.what;
        EXPECT_EQ(calc.Compute(b, a), c.expected) << c.what;
        calc.Step();
        EXPECT_EQ(calc.GetValue(0, 1), c.expected) << c.what;
    }
}

TEST(PearsonCalculator, EqualDecimalsLeaveARoundingSpread)
{
    // What makes the constant cases above worth having: the spread is not 0.
    const struct {
        long double value;
        int m;
        bool positive;
    } cases[] = {{0.1L, 5, true}, {0.1L, 10, false}, {0.3L, 7, true}};
    for (const auto& c : cases) {
        TPearsonCalculator calc(TestPersons::FromRows({std::vector<long double>(c.m, c.value)}), FirstItems(c.m));
        const TPerson& p = calc.GetPersons()[0];
        EXPECT_TRUE(calc.IsConstant(p));
        // This is the one-pass spread, sum of squares minus squared sum over m. It is not zero
        // even though IsConstant holds, so constancy has to be decided apart from the spread.
        const long double spread = calc.SumOfSquares(p) - calc.Sum(p) * calc.Sum(p) / c.m;
        EXPECT_NE(spread, 0) << c.m;
        EXPECT_EQ(spread > 0, c.positive) << c.m;
    }
}

TEST(PearsonCalculator, IsConstantComparesTheChosenValuesExactly)
{
    // Items {0,2,3} skip the 7 in the first row, leaving 2,2,2. The second row keeps a last value
    // that is not exactly 1.
    TPearsonCalculator calc(TestPersons::FromRows({{2, 7, 2, 2}, {1, 1, 1, 1.0000000000000000001L}}), {0, 2, 3});
    const TPerson& a = calc.GetPersons()[0];
    const TPerson& b = calc.GetPersons()[1];
    EXPECT_TRUE(calc.IsConstant(a));
    EXPECT_FALSE(calc.IsConstant(b));
}

TEST(PearsonCalculator, OtherPairsFollowTheOnePassFormula)
{
    // Two values far apart on a large level: the one-pass sums lose most
    // digits of the spread, and r is what they give, not the exact 1.
    const TPersonList persons = TestPersons::FromRows({{100000, 100000.0001L}, {1, 2}});
    TPearsonCalculator calc(persons, {0, 1});
    calc.Step();
    const long double r = calc.GetValue(0, 1);
    EXPECT_EQ(r, Reference::Pearson(persons[0], persons[1], {0, 1}));
    EXPECT_GT(r, 0.9459L);
    EXPECT_LT(r, 0.9460L);

    // The sums are rebuilt from the first item's terms with the same additions in the same order,
    // so the comparison can be exact: with m=2, r=(sxy-sx*sy/2)/sqrt((sxx-sx*sx/2)(syy-sy*sy/2)).
    long double sx = 100000, sy = 1, sxx = 1e10L, syy = 1, sxy = 100000;
    sx = sx + 100000.0001L;
    sy = sy + 2;
    sxx = sxx + 100000.0001L * 100000.0001L;
    syy = syy + 4;
    sxy = sxy + 100000.0001L * 2;
    EXPECT_EQ(r, (sxy - sx * sy / 2) / std::sqrt((sxx - sx * sx / 2) * (syy - sy * sy / 2)));
}

TEST(PearsonCalculator, SumsFollowTheItemList)
{
    // Items {2,0,2} pick 3,1,3 and 6,4,6. That gives sum 7, squares 9+1+9=19 and products
    // 18+4+18=40, so a repeated item counts twice.
    TPearsonCalculator calc(TestPersons::FromRows({{1, 2, 3}, {4, 5, 6}}), {2, 0, 2});
    const TPerson& a = calc.GetPersons()[0];
    const TPerson& b = calc.GetPersons()[1];
    EXPECT_EQ(calc.Sum(a), 7);
    EXPECT_EQ(calc.SumOfSquares(a), 19);
    EXPECT_EQ(calc.SumOfProducts(a, b), 40);
}

TEST(PearsonCalculator, NoItemsIsAnInvalidOperationOnEveryPair)
{
    for (bool runAll : {false, true}) {
        // An empty item list makes every pair fail with Invalid, whether stepped one by one or
        // run.
        TPearsonCalculator calc(TestPersons::FromRows({{1}, {2}, {3}}), {});
        try {
            runAll ? calc.RunAll(2) : calc.Step();
            FAIL() << "no error";
        } catch (const EFloatingPointError& e) {
            EXPECT_EQ(e.Fault(), TFloatingPointFault::Invalid);
        }
        // Neither Step nor RunAll moves the cursor past pair 0, and no value is stored.
        EXPECT_EQ(calc.GetPairsDone(), 0u);
        EXPECT_EQ(calc.GetValue(0, 1), 0);
        EXPECT_THROW(calc.Step(), EFloatingPointError);
        EXPECT_THROW(calc.Compute(calc.GetPersons()[1], calc.GetPersons()[2]), EFloatingPointError);
    }
}

TEST(PearsonCalculator, OverflowFailsThePairsOfThatPerson)
{
    // Person 2's sum of squares overflows.
    const TPersonList persons = TestPersons::FromRows({{1, 2}, {2, 1}, {1e3000L, 1}, {1, 3}});
    for (bool runAll : {false, true}) {
        TPearsonCalculator calc(persons, {0, 1});
        if (runAll) {
            EXPECT_THROW(calc.RunAll(2), EFloatingPointError);
        } else {
            calc.Step();
            EXPECT_THROW(calc.Step(), EFloatingPointError);
        }
        // (0,1) succeeds with -1, since {1,2} and {2,1} run opposite ways. (0,2) then fails, so
        // both paths leave the cursor at 1 and (0,3) unshown.
        EXPECT_EQ(calc.GetPairsDone(), 1u);
        EXPECT_EQ(calc.GetValue(0, 1), -1);
        EXPECT_EQ(calc.GetValue(0, 2), 0);
        EXPECT_EQ(calc.GetValue(0, 3), 0);
        // Computed directly, (0,3) is fine: {1,2} and {1,3} rise together.
        EXPECT_EQ(calc.Compute(calc.GetPersons()[0], calc.GetPersons()[3]), 1);
    }
}

}  // namespace
