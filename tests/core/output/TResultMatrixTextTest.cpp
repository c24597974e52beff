/*
 * Tests TResultMatrixText, which turns a calculator's pair values into a square CSV file: a header
 * row and a label column, an empty diagonal, and each pair's value in both of its cells at the
 * chosen decimals, separator and encoding. A stub calculator supplies chosen values in Step order,
 * so files can also be read before every pair is done. Two helpers rebuild the expected file the
 * slow way, from GetCellText and from FileField plus AppendValueFields. BuildCsvFile and
 * WriteCsvFile must match them across separators, decimals, encodings, orders and partial results.
 * The tests set the calculator before its labels, and setting them again drops any order.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "TestLabels.h"
#include "calc/TCalculator.h"
#include "output/TResultMatrixText.h"
#include "read/AnsiCodePage.h"
#include "read/TextEncoding.h"
#include "text/NumberText.h"

namespace {

// Answers chosen similarities: person p carries p as its only value, and the
// pair (i, j), i < j, gets pairValues[k] where k counts pairs in Step order.
class TStubCalculator : public TCalculator {
public:
    // Each person's name comes from names and its only value is its index, which Compute reads
    // back to find the pair.
    TStubCalculator(const std::vector<std::u16string>& names, std::vector<long double> pairValues)
        : TCalculator(MakePersons(names), {0}), pairValues(std::move(pairValues))
    {
    }

    long double Compute(const TPerson& a, const TPerson& b) override
    {
        const auto i = static_cast<std::size_t>(a.Values()[0]);
        const auto j = static_cast<std::size_t>(b.Values()[0]);
        const auto n = static_cast<std::size_t>(GetPersonCount());
        // Gives the pair (i, j), i < j, its place among the pairs listed row by row: with n = 4,
        // (0,3) is 0 + 2 = 2, (1,2) is 4 - 1 + 0 = 3 and (2,3) is 8 - 3 + 0 = 5. With fewer
        // pairValues than pairs, at() throws std::out_of_range.
        return pairValues.at(i * n - i * (i + 1) / 2 + (j - i - 1));
    }

private:
    static TPersonList MakePersons(const std::vector<std::u16string>& names)
    {
        TPersonList persons;
        for (std::size_t p = 0; p < names.size(); ++p)
            persons.emplace_back(names[p], std::vector<long double>{static_cast<long double>(p)});
        return persons;
    }

    std::vector<long double> pairValues;
};

std::unique_ptr<TStubCalculator> Finished(const std::vector<std::u16string>& names, std::vector<long double> pairValues)
{
    auto calculator = std::make_unique<TStubCalculator>(names, std::move(pairValues));
    // Runs every pair before returning, so the text sees a finished matrix; the tests of partial
    // results build the stub directly and call Step instead.
    calculator->RunAll(1);
    return calculator;
}

std::string BuildFile(const TCalculator& calculator, int decimals, TNumberFormat format = TNumberFormat())
{
    TResultMatrixText text(format);
    text.SetCalculator(&calculator);
    text.SetLabels(LabelsOf(calculator.GetPersons()));
    text.SetDecimals(decimals);
    return text.BuildCsvFile();
}

// The result file put together the slow way, cell by cell from GetCellText.
std::string FileFromCellTexts(const TResultMatrixText& text, TResultEncoding encoding = TResultEncoding::Cp932)
{
    std::u16string file;
    // GetSize counts the label row and column, so rows run from the header at 0 to n; GetCellText
    // below takes the column first.
    for (int row = 0; row < text.GetSize(); ++row) {
        std::u16string line;
        for (int col = 0; col < text.GetSize(); ++col) {
            const std::u16string cell = text.GetCellText(col, row);
            bool quote = false;
            // A field needs quotes if it holds a comma, a quote, or any character from 0x01 to
            // 0x20, which covers the space and control characters; NUL is not counted, and
            // non-ASCII characters never force quotes here.
            for (const char16_t c : cell)
                quote = quote || c == u',' || c == u'"' || (c >= 1 && c <= 0x20);
            std::u16string field;
            // Quotes inside the field are doubled, so say "hi" becomes say ""hi"" before the outer
            // quotes go on.
            for (const char16_t c : cell)
                field += c == u'"' ? std::u16string(u"\"\"") : std::u16string(1, c);
            if (col > 0)
                line += u',';
            if (quote)
                field = u'"' + field + u'"';
            line += field;
        }
        // A one-cell matrix with an empty line writes "" so the file is not a bare line end; two
        // empty fields, as with one unnamed person, write a lone comma instead.
        file += (text.GetSize() == 1 && line.empty() ? u"\"\"" : line) + u"\r\n";
    }
    // UTF-8 files start with the byte order mark; CP932 files have none, and Utf16ToAnsi turns
    // each character it cannot map into ?.
    return encoding == TResultEncoding::Utf8 ? "\xEF\xBB\xBF" + ToUtf8(file) : Utf16ToAnsi(file);
}

// The result file put together line by line as a band of lines made apart
// from the rest is: the label's field, then AppendValueFields of the row.
std::string FileFromValueFields(const TResultMatrixText& text, const TCalculator& calculator,
                                TResultEncoding encoding = TResultEncoding::Cp932)
{
    const int n = calculator.GetPersonCount();
    // The header line begins with the empty corner cell, so each label is preceded by its comma.
    std::string file = encoding == TResultEncoding::Utf8 ? "\xEF\xBB\xBF" : "";
    for (int p = 0; p < n; ++p) {
        file += ',';
        file += TResultMatrixText::FileField(text.GetLabel(p), encoding);
    }
    file += "\r\n";
    for (int p = 0; p < n; ++p) {
        // The row is read in full from GetValue, the diagonal included, so AppendValueFields must
        // itself leave the diagonal and any NaN value empty for the files to match.
        std::vector<long double> row(static_cast<std::size_t>(n));
        for (int q = 0; q < n; ++q)
            row[static_cast<std::size_t>(q)] = calculator.GetValue(p, q);
        file += TResultMatrixText::FileField(text.GetLabel(p), encoding);
        text.AppendValueFields(file, row.data(), row.size(), static_cast<std::size_t>(p));
        file += "\r\n";
    }
    return file;
}

}  // namespace

TEST(TResultMatrixText, ThreePersonsGiveTheSymmetricFileAndCells)
{
    // Three persons give three pairs in Step order: (A,B) 0.5, (A,C) 0.25, (B,C) 1.0.
    const auto calculator = Finished({u"A", u"B", u"C"}, {0.5L, 0.25L, 1.0L});
    TResultMatrixText text{TNumberFormat()};
    text.SetCalculator(calculator.get());
    text.SetLabels(LabelsOf(calculator->GetPersons()));
    text.SetDecimals(2);

    EXPECT_EQ(text.GetFloatFormat(), u"0.00");
    EXPECT_EQ(text.GetSize(), 4);
    EXPECT_EQ(text.BuildCsvFile(),
              ",A,B,C\r\n"
              "A,,0.50,0.25\r\n"
              "B,0.50,,1.00\r\n"
              "C,0.25,1.00,\r\n");
    EXPECT_EQ(text.GetCellText(0, 0), u"");
    // Cells are addressed (column, row): column 3 of row 0 is the header C, and column 0 of row 2
    // is the label B.
    EXPECT_EQ(text.GetCellText(3, 0), u"C");
    EXPECT_EQ(text.GetCellText(0, 2), u"B");
    EXPECT_EQ(text.GetCellText(2, 2), u"");
    // Column 3 (C) of row 1 (A) and its mirror both read 0.25; positions outside 0 to 3 give an
    // empty text.
    EXPECT_EQ(text.GetCellText(3, 1), u"0.25");
    EXPECT_EQ(text.GetCellText(1, 3), u"0.25");
    EXPECT_EQ(text.GetCellText(4, 1), u"");
    EXPECT_EQ(text.GetCellText(-1, 1), u"");
}

TEST(TResultMatrixText, SmallShapes)
{
    const auto none = Finished({}, {});
    const auto one = Finished({u"A"}, {});
    const auto unnamed = Finished({u""}, {});
    TResultMatrixText text{TNumberFormat()};
    text.SetDecimals(2);

    // Without a calculator, or with no persons, the file is the lone empty corner cell written as
    // "".
    EXPECT_EQ(text.GetSize(), 1) << "no calculator";
    EXPECT_EQ(text.GetCellText(1, 0), u"");
    EXPECT_EQ(text.BuildCsvFile(), "\"\"\r\n");

    text.SetCalculator(none.get());
    text.SetLabels(LabelsOf(none->GetPersons()));
    EXPECT_EQ(text.GetSize(), 1);
    EXPECT_EQ(text.BuildCsvFile(), "\"\"\r\n");

    text.SetCalculator(one.get());
    text.SetLabels(LabelsOf(one->GetPersons()));
    EXPECT_EQ(text.GetSize(), 2);
    EXPECT_EQ(text.BuildCsvFile(), ",A\r\nA,\r\n");

    text.SetCalculator(unnamed.get());
    text.SetLabels(LabelsOf(unnamed->GetPersons()));
    // An empty label gives empty header and row fields, so each line is a single comma between two
    // empty fields, with no quotes.
    EXPECT_EQ(text.BuildCsvFile(), ",\r\n,\r\n") << "two empty fields are not one";
}

TEST(TResultMatrixText, LabelsAreQuotedOnlyWhenTheyMustBe)
{
    struct Case {
        std::u16string label;
        std::string field;
    };
    // A space, comma, quote, tab or other control character forces quotes, and inner quotes
    // double; CP932 characters, the ideographic space among them, stay bare, and a character
    // outside CP932 becomes ?.
    const Case cases[] = {
        {u"a b", "\"a b\""},
        {u"a,b", "\"a,b\""},
        {u"say \"hi\"", "\"say \"\"hi\"\"\""},
        {u"\"", "\"\"\"\""},
        {u"a\tb", "\"a\tb\""},
        {u"a\x01", "\"a\x01\""},
        {u"田中", "\x93\x63\x92\x86"},
        {u"佐藤\u3000表", "\x8d\xb2\x93\xa1\x81\x40\x95\x5c"},  // an ideographic space is no blank
        {u"caf\u00e9", "caf?"},  // CP932 has no e acute
        {u"x&y", "x&y"},
    };
    for (const Case& c : cases) {
        const auto calculator = Finished({c.label, u"B"}, {1.0L});
        EXPECT_EQ(BuildFile(*calculator, 0), "," + c.field + ",B\r\n" + c.field + ",,1\r\nB,1,\r\n")
            << "label " << Utf16ToAnsi(c.label);
    }
}

TEST(TResultMatrixText, ValueTextsFollowTheDecimals)
{
    struct Case {
        int decimals;
        long double value;
        std::string text;
    };
    // 0.5 and 0.125 round up to 1 and 0.13, -0.005 to -0.01, and a negative value that rounds to
    // zero, such as -0.4 or -0.001, prints with no minus sign.
    const Case cases[] = {
        {0, 0.7L, "1"},
        {0, 0.3L, "0"},
        {0, 0.5L, "1"},
        {0, -0.4L, "0"},
        {2, -0.001L, "0.00"},
        {2, -0.005L, "-0.01"},
        {2, 0.125L, "0.13"},
        {2, -0.456L, "-0.46"},
        {10, 1.0L / 3, "0.3333333333"},
        {10, -2.0L / 3, "-0.6666666667"},
        {10, 1.0L, "1.0000000000"},
    };
    for (const Case& c : cases) {
        const auto calculator = Finished({u"A", u"B"}, {c.value});
        EXPECT_EQ(BuildFile(*calculator, c.decimals), ",A,B\r\nA,," + c.text + "\r\nB," + c.text + ",\r\n")
            << "decimals " << c.decimals << ", value " << static_cast<double>(c.value);
    }
}

TEST(TResultMatrixText, FileEqualsTheCellTextsForEverySeparatorAndDecimals)
{
    // Ten values for the ten pairs of five persons, mixing signs, a large and a tiny magnitude,
    // and halves that test rounding.
    const std::vector<long double> values = {-0.005L, 0.125L,   1e6L + 0.5L, -123.456L, 0.0L,
                                             1e-20L,  2.0L / 3, -1.0L,       0.999999L, 42.0L};
    const auto calculator = Finished({u"a", u"b c", u"d\"e", u"鈴木", u"f,鷗g"}, values);
    for (const TResultEncoding encoding : {TResultEncoding::Cp932, TResultEncoding::Utf8}) {
        // The separators include the space and the quote, which force quotes, and a full-width
        // comma, which does not.
        for (const char16_t separator : {u'.', u',', u' ', u'"', u'\uff0c'}) {
            const TNumberFormat format(separator);
            for (int decimals = 0; decimals <= 10; ++decimals) {
                TResultMatrixText text(format);
                text.SetCalculator(calculator.get());
                text.SetLabels(LabelsOf(calculator->GetPersons()));
                text.SetDecimals(decimals);
                text.SetEncoding(encoding);
                // Each helper rebuilds the file on its own, so the whole file must match both its
                // cells and its row-by-row fields for all 110 combinations.
                EXPECT_EQ(text.BuildCsvFile(), FileFromCellTexts(text, encoding))
                    << "separator " << static_cast<int>(separator) << ", decimals " << decimals << ", encoding "
                    << static_cast<int>(encoding);
                EXPECT_EQ(text.BuildCsvFile(), FileFromValueFields(text, *calculator, encoding))
                    << "separator " << static_cast<int>(separator) << ", decimals " << decimals << ", encoding "
                    << static_cast<int>(encoding);
            }
        }
    }
}

TEST(TResultMatrixText, LabelsNotInCp932AreFoundButTheReplacementCharacterIsNot)
{
    const auto calculator =
        Finished({u"佐藤", u"\uFFFD藤", u"森鷗外", u"caf\u00e9", u"😀\uFFFD"}, std::vector<long double>(10, 0.5L));
    TResultMatrixText text{TNumberFormat()};
    EXPECT_EQ(text.FindLabelsNotInCp932().Count, 0u) << "no calculator";
    text.SetCalculator(calculator.get());
    text.SetLabels(LabelsOf(calculator->GetPersons()));
    const TLabelsNotInCp932 found = text.FindLabelsNotInCp932();
    // Three labels hold a character outside CP932: 鷗, é and the emoji; the replacement character
    // alone does not count, so the second label is passed over, and First is the earliest such
    // label in person order.
    EXPECT_EQ(found.Count, 3u);
    EXPECT_EQ(found.First, u"森鷗外");
}

TEST(TResultMatrixText, LargeMatrixIsTheSameWholeOrInPiecesAndCellByCell)
{
    // Enough pairs to be formatted by several threads and written in several pieces.
    const int n = 700;
    std::vector<std::u16string> names;
    for (int p = 0; p < n; ++p) {
        std::u16string name = u"人";
        // Names cycle through 人A to 人Z, and every seventh also gets " x", whose space forces
        // quotes.
        name.push_back(static_cast<char16_t>(u'A' + p % 26));
        if (p % 7 == 0)
            name.append(u" x");  // quoted
        names.push_back(name);
    }
    std::vector<long double> values;
    // Every eleventh value, k = 0, 11, 22 and so on, is scaled by 1000 to give wider fields; 700
    // persons give 244650 pairs.
    for (int k = 0; k < n * (n - 1) / 2; ++k)
        values.push_back(std::sin(static_cast<long double>(k)) * (k % 11 ? 1 : 1000));
    const auto calculator = Finished(names, values);
    TResultMatrixText text{TNumberFormat()};
    text.SetCalculator(calculator.get());
    text.SetLabels(LabelsOf(calculator->GetPersons()));
    text.SetDecimals(3);

    const std::string whole = text.BuildCsvFile();
    EXPECT_EQ(whole, FileFromCellTexts(text));
    for (const unsigned threads : {1u, 3u}) {
        std::string joined;
        int pieces = 0;
        std::size_t largest = 0;
        std::vector<std::uint64_t> progress;
        // Progress comes once per piece as a running count of cells, ending at GetCellCount, which
        // is 701 × 701 = 491401 with the labels included.
        text.WriteCsvFile(
            [&](std::string_view piece) {
                joined += piece;
                ++pieces;
                largest = std::max(largest, piece.size());
            },
            threads, [&](std::uint64_t cells) { progress.push_back(cells); });
        EXPECT_EQ(joined, whole);
        EXPECT_GT(pieces, 1);
        EXPECT_LT(largest, std::size_t(1) << 18);  // bounded, not the whole file
        ASSERT_EQ(progress.size(), static_cast<std::size_t>(pieces));
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
        EXPECT_EQ(progress.back(), text.GetCellCount());
        EXPECT_EQ(text.GetCellCount(), std::uint64_t(n + 1) * (n + 1));
    }
}

TEST(TResultMatrixText, CommaSeparatorQuotesEveryValueWithDecimals)
{
    const TNumberFormat comma(u',');
    const auto calculator = Finished({u"A", u"B", u"C"}, {0.5L, 0.25L, -1.0L});
    // With a comma separator every value that has decimals is quoted; at zero decimals no
    // separator appears, so 0.25 prints as a bare 0 and 0.5 as 1.
    EXPECT_EQ(BuildFile(*calculator, 2, comma),
              ",A,B,C\r\n"
              "A,,\"0,50\",\"0,25\"\r\n"
              "B,\"0,50\",,\"-1,00\"\r\n"
              "C,\"0,25\",\"-1,00\",\r\n");
    EXPECT_EQ(BuildFile(*calculator, 0, comma),
              ",A,B,C\r\n"
              "A,,1,0\r\n"
              "B,1,,-1\r\n"
              "C,0,-1,\r\n");
}

TEST(TResultMatrixText, PairsNotComputedYetReadZero)
{
    TStubCalculator calculator({u"A", u"B", u"C"}, {0.5L, 0.25L, 1.0L});
    EXPECT_EQ(BuildFile(calculator, 2), ",A,B,C\r\nA,,0.00,0.00\r\nB,0.00,,0.00\r\nC,0.00,0.00,\r\n");
    // One Step computes only (A,B), the first pair in order.
    calculator.Step();
    EXPECT_EQ(BuildFile(calculator, 2), ",A,B,C\r\nA,,0.50,0.00\r\nB,0.50,,0.00\r\nC,0.00,0.00,\r\n");
}

TEST(TResultMatrixText, PairsNotComputedYetAreBlankWhenAsked)
{
    // Four persons give six pairs in Step order: (0,1) 0.5, (0,2) 0.25, (0,3) -1.0, (1,2) 0.75,
    // (1,3) 0.125, (2,3) 1.0.
    TStubCalculator calculator({u"A", u"B", u"C", u"D"}, {0.5L, 0.25L, -1.0L, 0.75L, 0.125L, 1.0L});
    TResultMatrixText text{TNumberFormat()};
    text.SetCalculator(&calculator);
    text.SetLabels(LabelsOf(calculator.GetPersons()));
    text.SetDecimals(2);
    text.SetBlankPairsNotDone(true);
    // In blank mode, a calculator that has run no Step gives only empty value fields.
    EXPECT_EQ(text.BuildCsvFile(), ",A,B,C,D\r\nA,,,,\r\nB,,,,\r\nC,,,,\r\nD,,,,\r\n");
    for (int k = 0; k < 4; ++k)  // (0,1) (0,2) (0,3) (1,2); (1,3) and (2,3) not yet
        calculator.Step();
    const std::string partial = ",A,B,C,D\r\n"
                                "A,,0.50,0.25,-1.00\r\n"
                                "B,0.50,,0.75,\r\n"
                                "C,0.25,0.75,,\r\n"
                                "D,-1.00,,,\r\n";
    EXPECT_EQ(text.BuildCsvFile(), partial);
    EXPECT_EQ(FileFromCellTexts(text), partial);
    std::string pieces;
    text.WriteCsvFile([&pieces](std::string_view bytes) { pieces += bytes; });
    EXPECT_EQ(pieces, partial);
    // IsValueShown takes display positions, 0 being the labels: (2, 3) is B and C, whose pair
    // (1,2) is done, while (2, 4) and (4, 3) are B–D and D–C, not yet done; the diagonal (2, 2)
    // and the label column (0, 2) show no value.
    EXPECT_TRUE(text.IsValueShown(2, 3));
    EXPECT_TRUE(text.IsValueShown(3, 2));
    EXPECT_FALSE(text.IsValueShown(2, 4));
    EXPECT_FALSE(text.IsValueShown(4, 3));
    EXPECT_FALSE(text.IsValueShown(2, 2));
    EXPECT_FALSE(text.IsValueShown(0, 2));

    // Finished, the texts are those of the plain mode.
    calculator.Step();
    calculator.Step();
    const std::string blankMode = text.BuildCsvFile();
    text.SetBlankPairsNotDone(false);
    // Once every pair is done, the blank mode writes the same bytes as the plain mode, and 0.125
    // prints as 0.13.
    EXPECT_EQ(blankMode, text.BuildCsvFile());
    EXPECT_EQ(blankMode,
              ",A,B,C,D\r\n"
              "A,,0.50,0.25,-1.00\r\n"
              "B,0.50,,0.75,0.13\r\n"
              "C,0.25,0.75,,1.00\r\n"
              "D,-1.00,0.13,1.00,\r\n");
}

// A pair without a value (NaN, from leaving missing answers out) is an empty
// cell and an empty field in either mode, at any decimals.
TEST(TResultMatrixText, PairsWithoutValueAreEmpty)
{
    const long double none = std::numeric_limits<long double>::quiet_NaN();
    // The pairs (A,B) and (B,C) have no value, so B's row and column hold only empty fields, and
    // 0.25 at zero decimals prints as 0.
    const auto calculator = Finished({u"A", u"B", u"C"}, {none, 0.25L, none});
    TResultMatrixText text{TNumberFormat()};
    text.SetCalculator(calculator.get());
    text.SetLabels(LabelsOf(calculator->GetPersons()));
    for (const bool blank : {false, true}) {
        text.SetBlankPairsNotDone(blank);
        text.SetDecimals(2);
        EXPECT_EQ(text.BuildCsvFile(), ",A,B,C\r\nA,,,0.25\r\nB,,,\r\nC,0.25,,\r\n");
        text.SetDecimals(0);
        EXPECT_EQ(text.BuildCsvFile(), ",A,B,C\r\nA,,,0\r\nB,,,\r\nC,0,,\r\n");
        EXPECT_EQ(FileFromCellTexts(text), text.BuildCsvFile());
        EXPECT_EQ(FileFromValueFields(text, *calculator), text.BuildCsvFile());
        // (2, 1) is column B, row A, the NaN pair; (3, 1) is column C, row A, holding 0.25.
        EXPECT_FALSE(text.IsValueShown(2, 1));
        EXPECT_TRUE(text.IsValueShown(3, 1));
        EXPECT_EQ(text.GetCellText(1, 2), u"");
    }
    TResultMatrixText comma{TNumberFormat(u',')};
    comma.SetCalculator(calculator.get());
    comma.SetLabels(LabelsOf(calculator->GetPersons()));
    comma.SetDecimals(2);
    // The comma format still quotes a value with decimals but leaves NaN fields empty and
    // unquoted.
    EXPECT_EQ(comma.BuildCsvFile(), ",A,B,C\r\nA,,,\"0,25\"\r\nB,,,\r\nC,\"0,25\",,\r\n");
}

TEST(TResultMatrixText, SaveWritesTheFileOrThrowsNamingIt)
{
    const auto calculator = Finished({u"A", u"B"}, {0.25L});
    TResultMatrixText text{TNumberFormat()};
    text.SetCalculator(calculator.get());
    text.SetLabels(LabelsOf(calculator->GetPersons()));
    text.SetDecimals(1);
    // A folder named with the process id keeps concurrent runs of the test apart.
    const std::filesystem::path folder =
        std::filesystem::path(testing::TempDir()) / ("result-text-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string fileName = (folder / "結果.csv").string();

    text.SaveToCsvFile(fileName);
    std::ifstream in(fileName, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), ",A,B\r\nA,,0.3\r\nB,0.3,\r\n");

    const std::string missing = (folder / "missing" / "x.csv").string();
    try {
        text.SaveToCsvFile(missing);
        ADD_FAILURE() << "no error for a missing folder";
    } catch (const std::runtime_error& e) {
        // The error message must contain the path of the file that could not be written.
        EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
    }
    std::filesystem::remove_all(folder);
}

TEST(TResultMatrixText, AnOrderMovesRowsAndColumnsTogetherInCellsAndFile)
{
    TStubCalculator calculator({u"A", u"B", u"C", u"D"}, {0.5L, 0.25L, -1.0L, 0.75L, 0.125L, 1.0L});
    TResultMatrixText text{TNumberFormat()};
    text.SetCalculator(&calculator);
    text.SetLabels(LabelsOf(calculator.GetPersons()));
    text.SetDecimals(2);
    text.SetBlankPairsNotDone(true);
    for (int k = 0; k < 4; ++k)  // (0,1) (0,2) (0,3) (1,2); (1,3) and (2,3) not yet
        calculator.Step();
    // The order lists persons by index in display order: D, B, A, C.
    text.SetOrder({3, 1, 0, 2});
    EXPECT_EQ(text.PersonAt(1), 3);
    // PersonAt takes a display position, 0 being the labels: position 1 is D (3) and position 4 is
    // C (2).
    EXPECT_EQ(text.PersonAt(4), 2);
    // Blank pairs stay those of the persons, wherever they are shown.
    const std::string partial = ",D,B,A,C\r\n"
                                "D,,,-1.00,\r\n"
                                "B,,,0.50,0.75\r\n"
                                "A,-1.00,0.50,,0.25\r\n"
                                "C,,0.75,0.25,\r\n";
    EXPECT_EQ(text.BuildCsvFile(), partial);
    EXPECT_EQ(FileFromCellTexts(text), partial);
    std::string pieces;
    text.WriteCsvFile([&pieces](std::string_view bytes) { pieces += bytes; }, 3);
    EXPECT_EQ(pieces, partial);
    // (3, 1) is column A, row D, the done pair (0,3); (4, 1) is column C, row D, the pair (2,3),
    // not yet done.
    EXPECT_TRUE(text.IsValueShown(3, 1));
    EXPECT_FALSE(text.IsValueShown(4, 1));

    // File order again: the bytes of a window that never had an order.
    calculator.Step();
    calculator.Step();
    TResultMatrixText plain{TNumberFormat()};
    plain.SetCalculator(&calculator);
    plain.SetLabels(LabelsOf(calculator.GetPersons()));
    plain.SetDecimals(2);
    // An empty order brings back file order, matching a text that never had one.
    text.SetOrder({});
    EXPECT_EQ(text.BuildCsvFile(), plain.BuildCsvFile());
    text.SetOrder({1, 0, 2, 3});
    text.SetCalculator(&calculator);
    text.SetLabels(LabelsOf(calculator.GetPersons()));
    // Setting the calculator and labels again drops the order just set.
    EXPECT_TRUE(text.GetOrder().empty());
}

TEST(TResultMatrixText, AnOrderMustNameEveryPersonOnce)
{
    const auto calculator = Finished({u"A", u"B", u"C"}, {0.5L, 0.25L, 1.0L});
    TResultMatrixText text{TNumberFormat()};
    text.SetCalculator(calculator.get());
    text.SetLabels(LabelsOf(calculator->GetPersons()));
    text.SetOrder({2, 0, 1});
    for (const std::vector<std::int32_t>& wrong :
         std::vector<std::vector<std::int32_t>>{{0, 1}, {0, 1, 1}, {0, 1, 3}, {-1, 0, 1}, {0, 1, 2, 3}}) {
        EXPECT_THROW(text.SetOrder(wrong), std::invalid_argument);
        EXPECT_EQ(text.GetOrder(), (std::vector<std::int32_t>{2, 0, 1}));
    }
}
