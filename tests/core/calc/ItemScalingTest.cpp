/*
 * Checks ScaleItems on small tables: z-scores with the population deviation and range scaling to
 * 0..1 over each chosen item, a constant item mapping to 0, items not chosen left as read, missing
 * answers (NaN) left out of the statistics and kept as NaN, and a repeated item scaled once.
 */
#include "calc/ItemScaling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Every person is named "p"; only the values matter here.
TPersonList Persons(const std::vector<std::vector<long double>>& rows)
{
    TPersonList persons;
    for (const auto& row : rows)
        persons.emplace_back(u"p", row);
    return persons;
}

std::vector<long double> Column(const TPersonList& persons, std::size_t item)
{
    std::vector<long double> column;
    for (const TPerson& p : persons)
        column.push_back(p.Values()[item]);
    return column;
}

constexpr long double NaN = std::numeric_limits<long double>::quiet_NaN();

}  // namespace

TEST(ItemScalingTest, WorkedByHand)
{
    // Item 0: 2, 4, 4, 4, 5, 5, 7, 9: mean 5, population deviation 2.
    // Item 1: 10 .. 80 by tens: range 0 to 1 in sevenths.
    // Item 2: constant.
    TPersonList persons;
    const long double item0[] = {2, 4, 4, 4, 5, 5, 7, 9};
    for (int p = 0; p < 8; ++p)
        persons.emplace_back(u"p", std::vector<long double>{item0[p], 10.0L * (p + 1), 3.5L, 100.0L + p});
    const std::vector<std::int32_t> items{0, 1, 2};

    const TPersonList z = ScaleItems(persons, items, TItemScaling::ZScore);
    // (x - 5) / 2: 2 gives -1.5 and 9 gives 2.
    EXPECT_EQ(Column(z, 0), (std::vector<long double>{-1.5L, -0.5L, -0.5L, -0.5L, 0, 0, 1, 2}));
    // A constant item has no spread, and it maps to 0 rather than to no value.
    EXPECT_EQ(Column(z, 2), std::vector<long double>(8, 0.0L));
    EXPECT_EQ(Column(z, 3), Column(persons, 3)) << "an item not chosen stays as read";

    const TPersonList range = ScaleItems(persons, items, TItemScaling::Range);
    // (x - 2) / 7, over the range 2 to 9.
    EXPECT_EQ(Column(range, 0),
              (std::vector<long double>{0, 2 / 7.0L, 2 / 7.0L, 2 / 7.0L, 3 / 7.0L, 3 / 7.0L, 5 / 7.0L, 1}));
    EXPECT_EQ(Column(range, 1).front(), 0.0L);
    EXPECT_EQ(Column(range, 1).back(), 1.0L);
    EXPECT_EQ(Column(range, 2), std::vector<long double>(8, 0.0L));

    const TPersonList none = ScaleItems(persons, items, TItemScaling::None);
    EXPECT_EQ(Column(none, 0), Column(persons, 0));
}

TEST(ItemScalingTest, MissingAnswersAreLeftOutAndKept)
{
    const TPersonList persons = Persons({{1}, {NaN}, {3}});
    const TPersonList z = ScaleItems(persons, {0}, TItemScaling::ZScore);
    // With the NaN left out, 1 and 3 have mean 2 and deviation 1, so they map to -1 and 1.
    EXPECT_EQ(z[0].Values()[0], -1.0L);
    EXPECT_TRUE(std::isnan(z[1].Values()[0]));
    EXPECT_EQ(z[2].Values()[0], 1.0L);
    const TPersonList range = ScaleItems(persons, {0, 0}, TItemScaling::Range);
    // Over 1 and 3, the range sends 3 to (3 - 1) / 2 = 1.
    EXPECT_EQ(range[2].Values()[0], 1.0L) << "an item chosen twice is scaled once";
}
