// The memory a calculation needs and what the system reports as available.
#include "sys/MemoryEstimate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

TEST(MemoryEstimate, CalculationNeedsTheResultBlockAndTheValueTable)
{
    const std::uint64_t fixed = CalculationMemoryBytes(0, 0);
    EXPECT_EQ(CalculationMemoryBytes(1, 0), fixed + 96);
    // 20,000 persons: 199,990,000 pairs of 10 bytes, about 2 GB, and the
    // calculator's persons.
    EXPECT_EQ(CalculationMemoryBytes(20000, 0) - fixed, 199990000ull * 10 + 20000ull * 96);
    EXPECT_EQ(CalculationMemoryBytes(20000, 10) - CalculationMemoryBytes(20000, 0), 20000ull * 10 * 40);
    EXPECT_EQ(CalculationMemoryBytes(std::uint64_t(1) << 40, 1000), std::numeric_limits<std::uint64_t>::max());
}

TEST(MemoryEstimate, ReadsMemAvailableInBytes)
{
    EXPECT_EQ(ParseMemAvailable("MemTotal:       16318496 kB\nMemFree:         1067728 kB\n"
                                "MemAvailable:    9081236 kB\nBuffers:          512 kB\n"),
              9081236ull * 1024);
    EXPECT_EQ(ParseMemAvailable("MemAvailable: 0 kB\n"), 0u);
    EXPECT_EQ(ParseMemAvailable("MemTotal: 1 kB\nXMemAvailable: 5 kB\n"), std::nullopt);
    EXPECT_EQ(ParseMemAvailable("MemAvailable: kB\n"), std::nullopt);
    EXPECT_EQ(ParseMemAvailable(""), std::nullopt);
    // This machine says something.
    const auto available = AvailableMemoryBytes();
    ASSERT_TRUE(available.has_value());
    EXPECT_GT(*available, 0u);
}
