#include "data/BuildDataSet.h"
#include "DataSetLists.h"
#include "data/EDataSetTooLarge.h"
#include "run/TParallelRunner.h"
#include "text/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

// A built data set as lists that compare whole.
struct TBuilt {
    bool ok = false;
    TTexts headers;
    TPersonList persons;
    TMissingCells missing;
};

struct TExpectedPerson {
    std::u16string name;
    std::vector<long double> values;
};

// Loads `bytes` as a file and builds the data set from it. The data set
// starts out non-empty so that a build that fails to replace it shows.
class BuildDataSetTest : public ::testing::Test {
protected:
    void TearDown() override { std::filesystem::remove(path); }

    const std::string& Write(const std::string& bytes)
    {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        return path;
    }

    void Load(const std::string& bytes, TCsv& csv) { EXPECT_TRUE(csv.Load(Write(bytes).c_str())); }

    TBuilt Build(const std::string& bytes, TNumberFormat format = TNumberFormat())
    {
        TCsv csv;
        Load(bytes, csv);
        TDataSet dataSet = StaleDataSet();
        TBuilt set;
        set.ok = BuildDataSet(csv, format, dataSet, nullptr);
        set.headers = Texts(dataSet.Headers());
        set.persons = AllPersons(dataSet);
        set.missing = dataSet.Missing();
        return set;
    }

    static TDataSet StaleDataSet()
    {
        TValueTable values(1);
        TValueTable::TReadValue one;
        one.Value = 1;
        values.Append(&one, 1);
        TMissingCells missing(1, 1);
        missing.Mark(0, 0);
        return TDataSet({u"stale", u"x"}, {u"stale"}, std::move(values), std::move(missing));
    }

    static void ExpectPersons(const TPersonList& persons, const std::vector<TExpectedPerson>& expected)
    {
        ASSERT_EQ(persons.size(), expected.size());
        for (std::size_t p = 0; p < expected.size(); ++p) {
            EXPECT_EQ(persons[p].Name(), expected[p].name) << "person " << p;
            EXPECT_EQ(persons[p].Values(), expected[p].values) << "person " << p;
        }
    }

    std::string path =
        (std::filesystem::temp_directory_path() / ("tavrin-dataset-" + std::to_string(getpid()) + ".csv")).string();
};

TEST_F(BuildDataSetTest, HeaderRowNamesColumnsAndRowsBecomePersons)
{
    const TBuilt set = Build("name,A,B\nx,1.5,abc\ny,-2,1e3\n");
    EXPECT_TRUE(set.ok);
    EXPECT_EQ(set.headers, (TTexts{u"name", u"A", u"B"}));
    ExpectPersons(set.persons, {{u"x", {1.5L, 0.0L}}, {u"y", {-2.0L, 1000.0L}}});
}

TEST_F(BuildDataSetTest, ConvertsJapaneseNamesAndHeaders)
{
    // 名前,身長 / 太郎,170.5 in CP932.
    const TBuilt set = Build("\x96\xbc\x91\x4f,\x90\x67\x92\xb7\r\n\x91\xbe\x98\x59,170.5\r\n");
    EXPECT_EQ(set.headers, (TTexts{u"\u540d\u524d", u"\u8eab\u9577"}));
    ExpectPersons(set.persons, {{u"\u592a\u90ce", {170.5L}}});
}

TEST_F(BuildDataSetTest, RowsOfOtherWidthsAreFilledOut)
{
    // A row wider than the header widens every row; a short or empty line
    // gets empty texts and zeros.
    const TBuilt set = Build("h,A\np1,1,2,3\np2\n\n");
    EXPECT_EQ(set.headers, (TTexts{u"h", u"A", u"", u""}));
    ExpectPersons(set.persons, {{u"p1", {1, 2, 3}}, {u"p2", {0, 0, 0}}, {u"", {0, 0, 0}}});
}

TEST_F(BuildDataSetTest, CellsThatAreNotNumbersGiveZero)
{
    // " 2 ", -3e2, +.5 and "1e" are numbers; "1,5", a full-width 1, 1.2.3,
    // a tab before a digit, an empty cell and an overflow are not.
    const TBuilt set = Build("n,a,b,c,d,e,f,g,h,i,j\nx, 2 ,-3e2,+.5,1e,\"1,5\",\x82\x50,1.2.3,\t1,,1e5000\n");
    ExpectPersons(set.persons, {{u"x", {2, -300, 0.5L, 1, 0, 0, 0, 0, 0, 0}}});

    const TBuilt comma = Build("n,a,b\nx,\"1,5\",1.5\n", TNumberFormat(u','));
    ExpectPersons(comma.persons, {{u"x", {1.5L, 0}}});
}

// Cells without an answer read as 0 and are marked: empty, only spaces, not a
// number, lacking from a short row. The marks turn into NaN for the chosen
// items only.
TEST_F(BuildDataSetTest, CellsWithoutAnAnswerAreMarked)
{
    const TBuilt set = Build("n,a,b,c\nx,1,,3\ny,   ,abc, 2 \nz,-1\nw,\"\",0,1e5000\n");
    ExpectPersons(set.persons, {{u"x", {1, 0, 3}}, {u"y", {0, 0, 2}}, {u"z", {-1, 0, 0}}, {u"w", {0, 0, 0}}});
    const std::vector<std::vector<bool>> expected = {
        {false, true, false}, {true, true, false}, {false, true, true}, {true, false, true}};
    for (std::size_t p = 0; p < expected.size(); ++p) {
        for (std::size_t k = 0; k < 3; ++k)
            EXPECT_EQ(set.missing.IsMissing(p, k), expected[p][k]) << "person " << p << ", value " << k;
    }
    EXPECT_FALSE(set.missing.IsMissing(9, 0));
    EXPECT_TRUE(set.missing.Any());

    const TPersonList marked = set.missing.MarkedAsNaN(set.persons, {1, 2});
    EXPECT_EQ(marked[0].Values()[0], 1);
    EXPECT_TRUE(std::isnan(marked[0].Values()[1]));
    EXPECT_EQ(marked[1].Values()[0], 0) << "an item not chosen keeps its 0";
    EXPECT_EQ(marked[1].Values()[2], 2);
    EXPECT_TRUE(std::isnan(marked[2].Values()[2]));
    EXPECT_EQ(marked[3].Name(), u"w");

    EXPECT_FALSE(Build("n,a\nx,1\n").missing.Any());
}

TEST_F(BuildDataSetTest, TablesWithoutPersons)
{
    for (const char* headerOnlyText : {"name,A\n", "name,A"}) {
        const TBuilt headerOnly = Build(headerOnlyText);
        EXPECT_TRUE(headerOnly.ok);
        EXPECT_EQ(headerOnly.headers, (TTexts{u"name", u"A"}));
        EXPECT_TRUE(headerOnly.persons.empty());
    }

    for (const char* noRows : {"", "\"name,A\n", "\x01\x7F\r"}) {
        const TBuilt empty = Build(noRows);
        EXPECT_FALSE(empty.ok);
        EXPECT_TRUE(empty.headers.empty());
        EXPECT_TRUE(empty.persons.empty());
    }
}

TEST_F(BuildDataSetTest, LastLineWithoutLineFeedIsAPerson)
{
    const TBuilt set = Build("name,A\r\nx,1\r\ny,2");
    EXPECT_EQ(set.headers, (TTexts{u"name", u"A"}));
    ExpectPersons(set.persons, {{u"x", {1}}, {u"y", {2}}});
}

TEST_F(BuildDataSetTest, HalfWidthKatakanaAndUnassignedPairsInLabels)
{
    // ﾔﾏﾀﾞ ﾀﾛｳ; an unassigned code before 藤 gives one replacement character.
    const TBuilt set = Build("\xD4\xCF\xC0\xDE \xC0\xDB\xB3,\xB1\n\x98\x8D\x93\xA1,\xB1\n");
    EXPECT_EQ(set.headers, (TTexts{u"\uFF94\uFF8F\uFF80\uFF9E \uFF80\uFF9B\uFF73", u"\uFF71"}));
    ExpectPersons(set.persons, {{u"\uFFFD\u85E4", {0}}});  // ｱ is not a number
}

// The cells that count as 0 without being 0, with the first of each kind;
// the cells missing from a short row are no empty cells of their own.
TEST_F(BuildDataSetTest, AccountCountsTheCellsTakenAsZero)
{
    TCsv csv;
    ASSERT_TRUE(csv.Load(Write("h,a,b,c\nx,1,,abc\ny,,2\nz\n\nw,1,2,3,x y\nv,\"\",0,-\n").c_str()));
    TDataSet dataSet;
    TReadAccount account;
    account.NotNumberCells = 99;  // replaced, not added to
    ASSERT_TRUE(BuildDataSet(csv, TNumberFormat(), dataSet, &account));
    EXPECT_EQ(account.Rows, 7u);
    EXPECT_EQ(account.Columns, 5u);
    EXPECT_EQ(account.Persons, 6u);
    EXPECT_EQ(account.Items, 4u);
    EXPECT_EQ(account.ShorterRows, 3u);
    EXPECT_EQ(account.FirstShorterRow, 3u);
    EXPECT_EQ(account.LongerRows, 1u);
    EXPECT_EQ(account.FirstLongerRow, 6u);
    EXPECT_EQ(account.EmptyCells, 3u);
    EXPECT_EQ(account.FirstEmptyCell, (TCellPlace{2, 3}));
    EXPECT_EQ(account.NotNumberCells, 3u);
    EXPECT_EQ(account.FirstNotNumberCell, (TCellPlace{2, 4}));
    EXPECT_TRUE(account.HasFindings());
    EXPECT_FALSE(account.DamagesTable());

    TCsv clean;
    ASSERT_TRUE(clean.Load(Write("h,a\nx,1\n").c_str()));
    ASSERT_TRUE(BuildDataSet(clean, TNumberFormat(), dataSet, &account));
    EXPECT_FALSE(account.HasFindings());
    EXPECT_EQ(account.Persons, 1u);
    EXPECT_EQ(account.FirstNotNumberCell, TCellPlace());
}

TEST_F(BuildDataSetTest, OneColumnGivesPersonsWithoutValues)
{
    const TBuilt set = Build("name\nx\ny\n");
    EXPECT_EQ(set.headers, (TTexts{u"name"}));
    ExpectPersons(set.persons, {{u"x", {}}, {u"y", {}}});
}

// A table large enough to be built in parts on a machine of several cores:
// every person lands at its row's place, with its own name and values,
// whichever part built it. Names carry a Japanese character; some rows are
// short and some cells are not numbers.
TEST_F(BuildDataSetTest, LargeTableKeepsRowOrder)
{
    constexpr int kPersons = 30011;
    constexpr int kFillerColumns = 70;  // each holding its own column number
    std::string bytes = "name,a,b,c";
    TTexts headers = {u"name", u"a", u"b", u"c"};
    for (int k = 4; k < 4 + kFillerColumns; ++k) {
        const std::string column = std::to_string(k);
        bytes.append(",").append(column);
        headers.emplace_back(column.begin(), column.end());
    }
    bytes += "\r\n";
    std::vector<TExpectedPerson> expected;
    for (int p = 0; p < kPersons; ++p) {
        const std::string n = std::to_string(p);
        bytes.append("\x96\xbc").append(n).append(",").append(n);  // 名<p>
        TExpectedPerson person{std::u16string(1, u'\u540d'), std::vector<long double>(3 + kFillerColumns, 0.0L)};
        person.name.append(n.begin(), n.end());
        person.values[0] = p;
        if (p % 7 != 0) {
            bytes.append(",-").append(n).append(".25,");
            bytes.append(p % 3 == 0 ? "abc" : "1e").append(p % 3 == 0 ? "" : std::to_string(p % 5));
            person.values[1] = -(p + 0.25L);
            person.values[2] = p % 3 == 0 ? 0.0L : std::pow(10.0L, p % 5);
            for (int k = 4; k < 4 + kFillerColumns; ++k) {
                bytes.append(",").append(std::to_string(k));
                person.values[k - 1] = k;
            }
        }
        bytes += "\r\n";
        expected.push_back(std::move(person));
    }
    // The same whether the threads start or not one can: the calling
    // thread then builds every block itself.
    for (const bool threadsStart : {true, false}) {
        SCOPED_TRACE(threadsStart ? "threads start" : "no thread can start");
        std::optional<TParallelRunner::TFailingStarts> noThreads;
        if (!threadsStart)
            noThreads.emplace(0);
        const TBuilt set = Build(bytes);
        EXPECT_EQ(set.headers, headers);
        ASSERT_EQ(set.persons.size(), expected.size());
        for (std::size_t p = 0; p < expected.size(); ++p) {
            const TPerson& person = set.persons[p];
            if (person.Name() != expected[p].name || person.Values() != expected[p].values) {
                ADD_FAILURE() << "person " << p << " is not the one of its row";
                break;
            }
        }
        // A short row lacks all but its first value; "abc" is no answer.
        for (std::size_t p = 0; p < expected.size(); ++p) {
            const bool shortRow = p % 7 == 0;
            if (set.missing.IsMissing(p, 0) || set.missing.IsMissing(p, 1) != shortRow ||
                set.missing.IsMissing(p, 2) != (shortRow || p % 3 == 0) ||
                set.missing.IsMissing(p, 2 + kFillerColumns) != shortRow) {
                ADD_FAILURE() << "the missing cells of person " << p << " are not those of its row";
                break;
            }
        }
    }
}

// Lets this process take only `room` more bytes of address space than it has now.
void LimitAddressSpace(std::uint64_t room)
{
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    statm >> pages;
    const rlimit limit{pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)) + room, RLIM_INFINITY};
    if (::setrlimit(RLIMIT_AS, &limit) != 0)
        std::_Exit(3);
}

// A table of four million one-letter columns and two short rows (8 MB) takes
// some 10 MB as a data set: the column names as UTF-8 with their lengths,
// and only the values the rows hold. With room for that it builds, the
// missing cells as zeros; with 2 MB it fails before building anything and
// says how much it needs. Each case runs in a process of its own with its
// address space limited.
TEST_F(BuildDataSetTest, WideTableBuildsOrFailsEarlyByTheMemoryThere)
{
    constexpr std::uint64_t kColumns = 4'000'000;
    std::string bytes = "name";
    for (std::uint64_t k = 0; k < kColumns; ++k)
        bytes += ",a";
    bytes += "\nx,1,2,3\ny\n";
    TCsv csv;
    Load(bytes, csv);

    EXPECT_EXIT(
        {
            LimitAddressSpace(std::uint64_t{2} << 20);
            TDataSet dataSet = StaleDataSet();
            try {
                BuildDataSet(csv, TNumberFormat(), dataSet);
            } catch (const EDataSetTooLarge& e) {
                const bool told = e.NeededBytes() >= 2 * kColumns && e.NeededBytes() < 8 * kColumns &&
                    e.AvailableBytes() < e.NeededBytes();
                std::_Exit(told && dataSet.Empty() && dataSet.PersonCount() == 0 ? 0 : 1);
            }
            std::_Exit(2);
        },
        testing::ExitedWithCode(0), "");

    EXPECT_EXIT(
        {
            LimitAddressSpace(std::uint64_t{512} << 20);
            TDataSet dataSet;
            BuildDataSet(csv, TNumberFormat(), dataSet);
            const TTextList& headers = dataSet.Headers();
            const bool built = headers.Size() == kColumns + 1 && headers[0] == u"name" && headers[kColumns] == u"a" &&
                dataSet.PersonCount() == 2 && dataSet.Value(0, 2) == 3 && dataSet.Value(0, 3) == 0 &&
                dataSet.Value(1, kColumns - 1) == 0 && dataSet.Missing().IsMissing(0, 3) &&
                dataSet.Missing().IsMissing(1, 0) && !dataSet.Missing().IsMissing(0, 2) &&
                dataSet.Bytes() < 4 * kColumns;
            std::_Exit(built ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// A table whose values need far more than its file: the first rows built
// tell that the whole will not fit, and the build stops there with the
// whole's size, leaving nothing behind. Fewer rows than would take a second
// thread, whose stack would not fit either.
TEST_F(BuildDataSetTest, TableFailsOnceItsFirstRowsShowItWillNotFit)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer keeps freed memory, which the limit counts";
#endif
    constexpr int kPersons = 16'000;
    constexpr int kItems = 40;
    std::string bytes = "name";
    for (int k = 0; k < kItems; ++k)
        bytes += ",q";
    bytes += "\n";
    for (int p = 0; p < kPersons; ++p) {
        bytes += "p";
        for (int k = 0; k < kItems; ++k)
            bytes += ",1e-25";  // no decimal of at most 19 places: 10 bytes a value
        bytes += "\n";
    }
    TCsv csv;
    Load(bytes, csv);
    EXPECT_EXIT(
        {
            LimitAddressSpace(std::uint64_t{5} << 20);
            TDataSet dataSet = StaleDataSet();
            try {
                BuildDataSet(csv, TNumberFormat(), dataSet);
            } catch (const EDataSetTooLarge& e) {
                const std::uint64_t values = std::uint64_t{kPersons} * kItems * 10;
                const bool told = e.NeededBytes() >= values && e.NeededBytes() < 2 * values;
                std::_Exit(told && dataSet.Empty() ? 0 : 1);
            }
            std::_Exit(2);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
