// Making a calculator: measure names, the measure's class, and item indices
// that are no position in some person's values.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "TestPersons.h"
#include "calc/CalculatorFactory.h"
#include "calc/TEuclideanCalculator.h"
#include "calc/TPearsonCalculator.h"

namespace {

TEST(CalculatorFactory, MeasureNames)
{
    EXPECT_EQ(MeasureFromName("value"), TMeasure::Value);
    EXPECT_EQ(MeasureFromName("tendency"), TMeasure::Tendency);
    // Names must match exactly. Case changes, plurals, trailing spaces and other measure names all
    // give nullopt.
    for (const char* name : {"", "Value", "TENDENCY", "values", "pearson", "value "})
        EXPECT_EQ(MeasureFromName(name), std::nullopt) << name;
}

TEST(CalculatorFactory, MakesTheMeasureOnItsOwnCopies)
{
    const TPersonList persons = TestPersons::FromRows({{1, 2, 3}, {3, 2, 1}});
    // Item lists may differ per calculator; the Value one uses only items 0 and 2.
    const auto value = CreateCalculator(TMeasure::Value, persons, {0, 2});
    const auto tendency = CreateCalculator(TMeasure::Tendency, persons, {0, 1, 2});
    EXPECT_NE(dynamic_cast<TEuclideanCalculator*>(value.get()), nullptr);
    EXPECT_NE(dynamic_cast<TPearsonCalculator*>(tendency.get()), nullptr);
    EXPECT_EQ(value->GetItems(), (std::vector<std::int32_t>{0, 2}));
    value->RunAll(1);
    tendency->RunAll(1);
    // On items 0 and 2 the persons are (1,3) and (3,1). Squared differences are 4 + 4 = 8, so the
    // value is 1/(√8 + 1). The tendency is −1, since (1,2,3) against (3,2,1) is a perfect mirror.
    EXPECT_EQ(value->GetValue(0, 1), 1 / (std::sqrt(8.0L) + 1));
    EXPECT_EQ(tendency->GetValue(0, 1), -1);
}

// Persons with 3, 2 and 4 values: the item indices must stay below 2.
TEST(CalculatorItems, IndicesOutsideSomePersonsValuesAreRefused)
{
    const TPersonList persons = TestPersons::FromRows({{1, 2, 3}, {4, 5}, {6, 7, 8, 9}});
    struct TCase {
        std::vector<std::int32_t> items;
        std::int32_t item;
        std::size_t person;
        std::size_t valueCount;
    };
    // Each refusal names the item and the first person, in list order, whose values it does not
    // reach. Item 2 fails at person 1, which has 2 values. Item 3 fails already at person 0, which
    // has 3. Negative items, down to the int32 minimum, fail at person 0.
    const TCase refused[] = {
        {{2}, 2, 1, 2},
        {{0, 1, 3}, 3, 0, 3},
        {{-1}, -1, 0, 3},
        {{0, 1, -2147483647 - 1}, -2147483647 - 1, 0, 3},
        {{1, 2147483647}, 2147483647, 0, 3},
    };
    for (TMeasure measure : {TMeasure::Value, TMeasure::Tendency}) {
        for (const TCase& c : refused) {
            try {
                CreateCalculator(measure, persons, c.items);
                ADD_FAILURE() << "item " << c.item << " accepted";
            } catch (const EItemOutOfRange& e) {
                EXPECT_EQ(e.Item(), c.item);
                EXPECT_EQ(e.Person(), c.person) << c.item;
                EXPECT_EQ(e.ValueCount(), c.valueCount) << c.item;
            }
        }
        // Within every person's values, in any order and repeated.
        const auto calc = CreateCalculator(measure, persons, {1, 0, 1});
        calc->RunAll(1);
        EXPECT_EQ(calc->GetPairsDone(), 3u);
    }
    // An item index can be refused as the standard library's range error too.
    EXPECT_THROW(TEuclideanCalculator(persons, {5}), std::out_of_range);
}

TEST(CalculatorItems, AnyIndexOfNoPersonsIsNeverRead)
{
    for (TMeasure measure : {TMeasure::Value, TMeasure::Tendency}) {
        // With no persons there are no values to check against, so -1 and 7 are accepted. There
        // are 0 pairs, and RunAll and Step must return without reading any item.
        const auto calc = CreateCalculator(measure, {}, {-1, 7});
        EXPECT_EQ(calc->GetPairCount(), 0u);
        calc->RunAll(1);
        calc->Step();
    }
}

}  // namespace
