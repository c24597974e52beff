// The decimal separator of real locales, from reading a file to the saved
// result, and the separators that fall back to a full stop.
#include "text/TNumberFormat.h"
#include "DataSetLists.h"
#include "calc/TEuclideanCalculator.h"
#include "data/BuildDataSet.h"
#include "output/TResultMatrixText.h"
#include "read/AnsiCodePage.h"
#include "read/TCsv.h"
#include "text/NumberText.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

struct TLocaleCase {
    const char* name;
    char separator;
};

class NumberFormatOfLocale : public testing::TestWithParam<TLocaleCase> {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the trailing XXXXXX in place, so the pattern string itself becomes the
        // new folder's path and is kept for TearDown.
        std::string pattern = (std::filesystem::path(testing::TempDir()) / "number-format-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    // Removes the folder with everything the test wrote in it, whether the test passed, failed or
    // was skipped.
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::filesystem::path folder;
};

// Reads the whole file in binary mode, so the CRLF line ends of the saved result stay as they are
// for the comparison.
std::string Read(const std::filesystem::path& fileName)
{
    std::ifstream in(fileName, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// "0.5" with the separator, in double quotes when the separator is a comma.
std::string Field(const std::string& number, char separator)
{
    std::string text = number;
    for (char& c : text)
        c = c == '.' ? separator : c;
    // A comma separator would split the number into two CSV fields, so the field is quoted then:
    // Field("1.5", ',') gives "\"1,5\"", while Field("1.5", '.') gives 1.5 unchanged.
    return separator == ',' ? "\"" + text + "\"" : text;
}

}  // namespace

// Persons x (1.5) and y (0.5) read from a file written with the locale's
// separator lie 1 apart: value similarity 0.5 on screen and in the file.
TEST_P(NumberFormatOfLocale, ReadsShowsAndSavesWithTheLocaleSeparator)
{
    const TLocaleCase c = GetParam();
    const std::optional<TNumberFormat> format = TNumberFormat::FromLocale(c.name);
    // A locale that the system lacks makes FromLocale return no value; the case is then skipped
    // rather than failed.
    if (!format)
        GTEST_SKIP() << "locale " << c.name << " is not installed (scripts/make-locales)";
    EXPECT_EQ(format->DecimalSeparator(), static_cast<char16_t>(c.separator));

    const std::filesystem::path input = folder / "in.csv";
    // Two persons, x and y, each with one item a, written with the locale's own separator.
    std::ofstream(input, std::ios::binary)
        << "n,a\nx," << Field("1.5", c.separator) << "\ny," << Field("0.5", c.separator) << "\n";
    TCsv csv;
    ASSERT_TRUE(csv.Load(input.c_str()));
    TDataSet dataSet;
    ASSERT_TRUE(BuildDataSet(csv, *format, dataSet));
    const TPersonList persons = AllPersons(dataSet);
    ASSERT_EQ(persons.size(), 2u);
    // 1.5 and 0.5 are exact in binary, so equality is a fair test of the parse.
    EXPECT_EQ(persons[0].Values()[0], 1.5L);
    EXPECT_EQ(persons[1].Values()[0], 0.5L);

    const std::u16string separator(1, format->DecimalSeparator());
    EXPECT_EQ(FloatToStr(persons[0].Values()[0], *format), u"1" + separator + u"5");

    // The calculation takes item 0 only and runs the whole matrix.
    TEuclideanCalculator calculator(persons, {0});
    calculator.RunAll(1);
    TResultMatrixText text(*format);
    text.SetCalculator(&calculator);
    text.SetLabels(dataSet.Labels());
    text.SetDecimals(2);
    // Cell (1, 2) is the pair of x and y; with two decimals it reads 0.50 in the locale's
    // separator.
    EXPECT_EQ(text.GetCellText(1, 2), u"0" + separator + u"50");

    const std::filesystem::path output = folder / "out.csv";
    text.SaveToCsvFile(output.string());
    const std::string value = Field("0.50", c.separator);
    // The saved matrix has an empty corner, empty diagonal cells and CRLF line ends; the value is
    // quoted exactly when the separator is a comma.
    EXPECT_EQ(Read(output), ",x,y\r\nx,," + value + "\r\ny," + value + ",\r\n");
}

INSTANTIATE_TEST_SUITE_P(Locales, NumberFormatOfLocale,
                         testing::Values(TLocaleCase{"C", '.'}, TLocaleCase{"ja_JP.UTF-8", '.'},
                                         TLocaleCase{"de_DE.UTF-8", ','}),
                         [](const testing::TestParamInfo<TLocaleCase>& info) {
                             // Test names may hold only letters, digits and underscores, so
                             // "ja_JP.UTF-8" becomes "ja_JP_UTF_8".
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

TEST(TNumberFormat, SeparatorsTheFilesCannotHoldFallBackToAFullStop)
{
    EXPECT_EQ(TNumberFormat().DecimalSeparator(), u'.');
    EXPECT_EQ(TNumberFormat(u',').DecimalSeparator(), u',');
    // The full-width comma is kept because CP932 can hold it.
    EXPECT_EQ(TNumberFormat(u'\uff0c').DecimalSeparator(), u'\uff0c');  // full-width comma, in CP932
    // The Arabic decimal separator (U+066B) has no CP932 form; it would be
    // written as "0?25".
    const TNumberFormat arabic(u'\u066b');
    EXPECT_EQ(arabic.DecimalSeparator(), u'.');
    EXPECT_EQ(FormatFloat(u"0.00", 0.25L, arabic), u"0.25");
    // A NUL character and a lone surrogate cannot be written either, so both fall back to a full
    // stop.
    EXPECT_EQ(TNumberFormat(u'\0').DecimalSeparator(), u'.');
    EXPECT_EQ(TNumberFormat(u'\xd800').DecimalSeparator(), u'.');
    // An unknown locale name gives no format at all instead of a fallback one.
    EXPECT_FALSE(TNumberFormat::FromLocale("xx_NOWHERE.UTF-8").has_value());
}
