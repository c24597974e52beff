#include "data/TValueTable.h"
#include "data/BuildDataSet.h"
#include "text/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

bool SameBits(long double a, long double b)
{
    return std::memcmp(&a, &b, 10) == 0;
}

// A value as the data set build reads a cell: plain decimals with their
// parts, anything else by the parser.
TValueTable::TReadValue ReadCell(const std::string& text)
{
    TValueTable::TReadValue read;
    if (ReadPlainDecimal(text, TNumberFormat(), read.Decimal))
        read.HasDecimal = true;
    else if (!TryStrToFloat(text, read.Value, TNumberFormat()))
        read.Value = 0;
    return read;
}

TValueTable::TReadValue Raw(long double value)
{
    TValueTable::TReadValue read;
    read.Value = value;
    return read;
}

// Each row mixes what it must to take one form or another; every value must
// come back bit for bit, through Value and through Read, and the cells a
// short row lacks read 0.
TEST(TValueTableTest, EveryRowGivesItsValuesBack)
{
    const std::vector<std::vector<std::string>> rows = {
        {"1", "2", "5", "3"},  // answers: one byte each
        {"0", "", "0.0", "-"},  // all +0
        {"-0", "1"},  // a -0 must stay -0
        {"3.14", "-2.5", "100", "0.001"},  // decimals over one power of ten
        {"812345.6789", "-12.345", "7", "0.5"},  // the load benchmark's numbers
        {"9223372036854775807", "1"},  // the largest int64
        {"9223372036854775808", "1"},  // one past it
        {"0.0000000000000000001", "12345678901"},  // decimals too many to align
        {"1e3", " 42 ", "+7", "2.50e1"},  // whole numbers the parser reads
        {"1.5e-7", "3"},  // no decimal form at all
        {"1e-4950", "1e4000", "-1e4932"},  // subnormal and huge long doubles
        {"1234567890123456789", "0.1234567890123456789"},
        {"-128", "127"},
        {"-129", "32767"},
        {"-32769", "2147483647"},
        {"-2147483649", "0.5"},
    };
    TValueTable table(6);
    std::vector<std::vector<TValueTable::TReadValue>> expected;
    for (const std::vector<std::string>& row : rows) {
        std::vector<TValueTable::TReadValue> values;
        for (const std::string& text : row)
            values.push_back(ReadCell(text));
        table.Append(values.data(), values.size());
        expected.push_back(values);
    }
    // Values that no text gives.
    const std::vector<long double> raw = {std::numeric_limits<long double>::quiet_NaN(),
                                          std::numeric_limits<long double>::infinity(),
                                          std::numeric_limits<long double>::denorm_min(), 0.1L, -0.0L};
    std::vector<TValueTable::TReadValue> rawRow;
    for (const long double v : raw)
        rawRow.push_back(Raw(v));
    table.Append(rawRow.data(), rawRow.size());
    expected.push_back(rawRow);

    ASSERT_EQ(table.Rows(), expected.size());
    for (std::size_t r = 0; r < expected.size(); ++r) {
        std::vector<long double> read(6, 99.0L);
        table.Read(r, read.data(), 6);
        for (std::size_t k = 0; k < 6; ++k) {
            const long double want = k < expected[r].size() ? expected[r][k].Get() : 0.0L;
            EXPECT_TRUE(SameBits(table.Value(r, k), want)) << "row " << r << ", value " << k;
            EXPECT_TRUE(SameBits(read[k], want)) << "row " << r << ", value " << k << " read whole";
        }
    }
    EXPECT_EQ(table.Value(0, 6), 0) << "beyond the width";
    EXPECT_EQ(table.Value(expected.size(), 0), 0) << "beyond the rows";
}

// Random cells of every kind, many rows (several blocks, rows past each
// 16th) and long rows (several segments, each in its own form): the data
// set holds exactly what the parser reads from each cell.
TEST(TValueTableTest, DataSetHoldsWhatTheParserReads)
{
    std::mt19937_64 random(20261217);
    const auto cell = [&random]() -> std::string {
        switch (random() % 8) {
        case 0:
            return std::to_string(random() % 5 + 1);
        case 1: {
            const int decimals = static_cast<int>(random() % 20);
            std::string digits = std::to_string(random() % 10'000'000'000'000'000'000ull);
            if (static_cast<int>(digits.size()) > decimals)
                digits.insert(digits.size() - static_cast<std::size_t>(decimals), ".");
            return (random() % 2 ? "-" : "") + digits;
        }
        case 2:
            return std::to_string(static_cast<std::int64_t>(random()));
        case 3:
            return std::to_string(random() % 1000) + "e" + std::to_string(static_cast<int>(random() % 60) - 30);
        case 4:
            return "";
        case 5:
            return random() % 2 ? "-0" : "x";
        case 6: {
            char text[32];
            std::snprintf(text, sizeof text, "%.*f", static_cast<int>(random() % 5),
                          static_cast<double>(random() % 2'000'000) / 7.0 - 100'000.0);
            return text;
        }
        default:
            return "0.1";
        }
    };
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("tavrin-values-" + std::to_string(::getpid()) + ".csv");
    constexpr std::size_t kItems = 9000;  // three segments in a whole row
    std::vector<std::vector<std::string>> rows;
    {
        std::ofstream out(path, std::ios::binary);
        out << "n";
        for (std::size_t k = 0; k < kItems; ++k)
            out << ",q";
        out << "\n";
        for (std::size_t r = 0; r < 9000; ++r) {
            // Mostly short rows of a few items, some of every length.
            const std::size_t length = r % 997 == 0 ? kItems - r % 3 : random() % 12;
            std::vector<std::string>& row = rows.emplace_back();
            out << "p" << r;
            for (std::size_t k = 0; k < length; ++k) {
                row.push_back(r % 5 == 0 ? std::to_string(random() % 5 + 1) : cell());
                out << "," << row.back();
            }
            out << "\n";
        }
    }
    TCsv csv;
    ASSERT_TRUE(csv.Load(path.c_str()));
    std::filesystem::remove(path);
    TDataSet dataSet;
    ASSERT_TRUE(BuildDataSet(csv, TNumberFormat(), dataSet));
    ASSERT_EQ(dataSet.PersonCount(), rows.size());
    std::size_t wrong = 0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t k = 0; k < std::min<std::size_t>(kItems, rows[r].size() + 2); ++k) {
            long double want = 0;
            const bool number = k < rows[r].size() && TryStrToFloat(rows[r][k], want, TNumberFormat());
            if (!number)
                want = 0;
            if (!SameBits(dataSet.Value(r, k), want) || dataSet.Missing().IsMissing(r, k) == number) {
                if (wrong++ < 5)
                    ADD_FAILURE() << "person " << r << ", item " << k << ": '"
                                  << (k < rows[r].size() ? rows[r][k] : "(none)") << "'";
            }
        }
    }
    EXPECT_EQ(wrong, 0u);

    // The calculators' copies of some items, in the order asked.
    const std::vector<std::int32_t> items = {8999, 0, 4097, 3};
    const TPersonList persons = dataSet.Persons(items);
    for (std::size_t r = 0; r < rows.size(); r += 997) {
        for (std::size_t j = 0; j < items.size(); ++j)
            EXPECT_TRUE(SameBits(persons[r].Values()[j], dataSet.Value(r, static_cast<std::size_t>(items[j]))));
    }
    EXPECT_EQ(persons[1].Name(), u"p1");
}

// Answers 1-5 take a byte a value, the row a byte of count and one of form
// and a little room: the data set of a survey is smaller than its file.
TEST(TValueTableTest, AnswersTakeAByteEach)
{
    TValueTable table(50);
    std::vector<TValueTable::TReadValue> row(50);
    for (std::size_t r = 0; r < 10'000; ++r) {
        for (std::size_t k = 0; k < row.size(); ++k)
            row[k] = ReadCell(std::to_string((r + k) % 5 + 1));
        table.Append(row.data(), row.size());
    }
    EXPECT_LT(table.Bytes(), 10'000u * 60);
    EXPECT_EQ(table.Value(9'999, 49), (9'999 + 49) % 5 + 1);
}

}  // namespace
