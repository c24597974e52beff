#include "calc/TPairValues.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

bool SameBits(long double a, long double b)
{
    return std::memcmp(&a, &b, 10) == 0;
}

// Every value keeps its 80 bits in its 10 bytes, next to neighbours that
// share its 16-byte spans, and reads 0 until set and again once cleared.
TEST(TPairValues, KeepsEveryBitAndClears)
{
    const std::vector<long double> values = {
        1.0L / 3,
        -0.0L,
        LDBL_MIN / 8 /* denormal */,
        LDBL_MAX,
        -LDBL_TRUE_MIN,
        std::numeric_limits<long double>::infinity(),
        std::nextafter(1.0L, 0.0L),
        -0.6666666666666666667L,
    };
    TPairValues pairs(values.size() * 3);
    for (std::size_t i = 0; i < pairs.size(); ++i)
        EXPECT_TRUE(SameBits(pairs[i], 0.0L));
    pairs.Store(1, values.data(), values.size());
    pairs.Set(values.size() + 1, -2.5L);
    for (std::size_t k = 0; k < values.size(); ++k)
        EXPECT_TRUE(SameBits(pairs.Get(1 + k), values[k])) << k;
    EXPECT_TRUE(SameBits(pairs[0], 0.0L));
    EXPECT_TRUE(SameBits(pairs[values.size() + 1], -2.5L));

    pairs.Clear(3, 5);
    EXPECT_TRUE(SameBits(pairs[2], values[1]));
    EXPECT_TRUE(SameBits(pairs[3], 0.0L));
    EXPECT_TRUE(SameBits(pairs[4], 0.0L));
    EXPECT_TRUE(SameBits(pairs[5], values[4]));
}

}  // namespace
