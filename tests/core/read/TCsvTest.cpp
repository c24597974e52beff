/*
 * Checks the CSV reader TCsv against files written into a temporary folder made for each test:
 * each test writes bytes, loads them by path, descriptor or pipe, and compares what the reader
 * returns. Table-driven cases pin the parse rules (line ends, quoting, padding of short rows,
 * dropped and kept bytes of CP932 text) and the counts reported through GetAccount. Further tests
 * cover load failures and their error codes, a second Load on a loaded object, named pipes, and
 * the progress hook's spacing, cancellation and exceptions. Rows, RowViews and RowTexts read one
 * table through the three row accessors, so every parse case checks that all three agree.
 */
#include "read/TCsv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::string_literals;
using TTable = std::vector<std::vector<std::string>>;

namespace fs = std::filesystem;

// A folder of its own for each test, removed afterwards.
class TCsvFiles {
public:
    TCsvFiles()
    {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        // Parameterized names hold slashes (suite "Cases/TCsvParse", test
        // "GivesTheTableOfTheRules/EmptyFile"), which would otherwise make nested folders, so each
        // one becomes an underscore.
        for (char& c : name)
            if (c == '/')
                c = '_';
        // The process id keeps concurrent runs of the same test apart, and removing first clears
        // anything left by an earlier run that ended before its destructor ran.
        folder = fs::path(testing::TempDir()) / ("tavrin_csv_" + std::to_string(::getpid()) + "_" + name);
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    ~TCsvFiles() { fs::remove_all(folder); }

    std::string Write(const std::string& bytes, const std::string& name = "table.csv") const
    {
        const fs::path path = folder / name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete before any Load reads it; binary mode writes the bytes unchanged.
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
    std::string Folder() const { return folder.string(); }

private:
    fs::path folder;
};

// Copies every row through GetRow, which takes an int, hence the cast.
TTable Rows(const TCsv& csv)
{
    TTable rows;
    for (std::uint32_t r = 0; r < csv.GetRowCount(); ++r)
        rows.push_back(csv.GetRow(static_cast<int>(r)));
    return rows;
}

// The same table through GetRowView, one vector passed for every row.
TTable RowViews(const TCsv& csv)
{
    TTable rows;
    // Starts with a leftover element so the comparison fails unless GetRowView replaces the
    // vector's contents instead of appending to them.
    std::vector<std::string_view> cells{"stale"};
    for (std::uint32_t r = 0; r < csv.GetRowCount(); ++r) {
        csv.GetRowView(r, cells);
        rows.emplace_back(cells.begin(), cells.end());
    }
    return rows;
}

// The same table from GetRowText: the stored cells, each ended by its zero
// byte, with the cells a short row lacks read as empty.
TTable RowTexts(const TCsv& csv)
{
    TTable rows;
    for (std::uint32_t r = 0; r < csv.GetRowCount(); ++r) {
        const std::string_view text = csv.GetRowText(r);
        std::vector<std::string> cells;
        // Splits at each zero byte; a tail without one is reported as a failure instead of being
        // taken as a cell.
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = text.find('\0', at);
            if (end == std::string_view::npos) {
                ADD_FAILURE() << "row " << r << " does not end with a zero byte";
                break;
            }
            cells.emplace_back(text.substr(at, end - at));
            at = end + 1;
        }
        // A row's text may hold fewer cells than the column count but never more; the resize then
        // pads it to the table's width, as GetRow does.
        EXPECT_LE(cells.size(), csv.GetColCount()) << "row " << r;
        cells.resize(csv.GetColCount());
        rows.push_back(std::move(cells));
    }
    return rows;
}

// The state after a failed or cancelled Load, or before any Load: no rows, columns or cell size,
// and even cell 0,0 is null.
void ExpectEmpty(const TCsv& csv)
{
    EXPECT_EQ(csv.GetRowCount(), 0u);
    EXPECT_EQ(csv.GetColCount(), 0u);
    EXPECT_EQ(csv.GetCellSize(), 0u);
    EXPECT_EQ(csv.GetCell(0, 0), nullptr);
}

// One parse rule: the file bytes, the expected table already padded, its column count and its cell
// size, which is the longest cell plus its zero byte.
struct TParseCase {
    const char* name;
    std::string bytes;
    TTable rows;
    std::uint32_t colCount;
    std::uint32_t cellSize;
};

std::ostream& operator<<(std::ostream& out, const TParseCase& c)
{
    return out << c.name;
}

class TCsvParse : public testing::TestWithParam<TParseCase> { };

TEST_P(TCsvParse, GivesTheTableOfTheRules)
{
    const TParseCase& c = GetParam();
    const TCsvFiles files;
    TCsv csv;
    // Load's result converts to bool, and ASSERT stops the case so the checks below never run on
    // an empty object.
    ASSERT_TRUE(csv.Load(files.Write(c.bytes).c_str()));
    EXPECT_EQ(csv.GetRowCount(), c.rows.size());
    EXPECT_EQ(csv.GetColCount(), c.colCount);
    EXPECT_EQ(csv.GetCellSize(), c.cellSize);
    EXPECT_EQ(Rows(csv), c.rows);
    EXPECT_EQ(RowViews(csv), c.rows);
    EXPECT_EQ(RowTexts(csv), c.rows);
    // GetCell returns a char pointer, and comparing it with the expected std::string compares
    // contents, so each cell, padding included, must be non-null and equal.
    for (std::uint32_t r = 0; r < csv.GetRowCount(); ++r)
        for (std::uint32_t k = 0; k < csv.GetColCount(); ++k) {
            ASSERT_NE(csv.GetCell(r, k), nullptr);
            EXPECT_EQ(csv.GetCell(r, k), c.rows[r][k]) << "cell " << r << "," << k;
        }
}

// Worked sizes: in LongestCellSetsCellSize "name" has four bytes, so cell size is 5, and an empty
// file still reports 1. Swallowed bytes count even when they form no row:
// UnclosedQuoteSwallowsTheRest has eight bytes after its quote and cell size 9. Literals holding
// zero bytes take the s suffix so the string keeps its full length, and literals are split after a
// hex escape so the letters that follow are not read as more hex digits.
const TParseCase kParseCases[] = {
    {"EmptyFile", "", {}, 0, 1},
    {"LineFeeds", "a,b\nc,d\n", {{"a", "b"}, {"c", "d"}}, 2, 2},
    {"CarriageReturnLineFeeds", "a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}, 2, 2},
    {"LongestCellSetsCellSize", "name,A,B\nx,1.5,abc\n", {{"name", "A", "B"}, {"x", "1.5", "abc"}}, 3, 5},
    {"LastLineWithoutLineFeedIsARow", "h1,h2\n1,2", {{"h1", "h2"}, {"1", "2"}}, 2, 3},
    {"LastLineWithoutLineFeedWidensTheTable", "a\nb,c,d", {{"a", "", ""}, {"b", "c", "d"}}, 3, 2},
    {"LastLineWithoutLineFeedCountsForCellSize", "a\nlonglonglong", {{"a"}, {"longlonglong"}}, 1, 13},
    {"OnlyLineWithoutLineFeed", "a,b", {{"a", "b"}}, 2, 2},
    {"LastLineOfAnEmptyQuotedCell", "a\n\"\"", {{"a"}, {""}}, 1, 2},
    {"LastLineOfDroppedBytesOnlyIsNoRow", "a\n\x01\r", {{"a"}}, 1, 2},
    {"ShortRowsArePadded", "x\n1,2,3\n", {{"x", "", ""}, {"1", "2", "3"}}, 3, 2},
    {"EmptyLineIsARowOfEmptyCells", "a,b\n\nc,d\n", {{"a", "b"}, {"", ""}, {"c", "d"}}, 2, 2},
    {"OnlyLineFeeds", "\n\n", {{""}, {""}}, 1, 1},
    {"QuotedCommaAndLineFeed", "\"a,b\nc\",z\n", {{"a,b\nc", "z"}}, 2, 6},
    {"CarriageReturnsGoEvenInsideQuotes", "\"a\r\nb\",c\r\n", {{"a\nb", "c"}}, 2, 4},
    {"DoubledQuote", "\"a\"\"b\",c\n", {{"a\"b", "c"}}, 2, 4},
    {"TwoQuotesAreAnEmptyCell", "\"\",x\n", {{"", "x"}}, 2, 2},
    {"BytesAfterClosingQuoteAreAppended", "\"ab\"cd\n", {{"abcd"}}, 1, 5},
    {"QuoteInsideUnquotedCellOpensQuotes", "ab\"c,d\"e\n", {{"ab\"c,de"}}, 1, 8},
    {"SpaceBeforeQuoteMakesItContent", " \"a,b\"\n", {{" \"a,b"}}, 1, 6},
    {"UnclosedQuoteSwallowsTheRest", "\"abc\ndef\n", {}, 0, 9},
    {"UnclosedQuoteInALaterRow", "a,b\n\"c\nd,e\n", {{"a", "b"}}, 2, 7},
    {"TabIsContentNotSeparator", "a\tb,c\n", {{"a\tb", "c"}}, 2, 4},
    {"ZeroByteIsDropped", "a,b\n\0c,d\0\n"s, {{"a", "b"}, {"c", "d"}}, 2, 2},
    {"ByteFFIsDropped",
     "a,b\nc\xFF"
     "d,e\nf,g\n",
     {{"a", "b"}, {"cd", "e"}, {"f", "g"}},
     2,
     3},
    {"ByteFFAtRowStart",
     "a\n\xFF"
     "b,c\n",
     {{"a", ""}, {"b", "c"}},
     2,
     2},
    {"DroppedBytesVanish",
     "\xA0"
     "a\x01\x7F"
     "b\x80\xFD\x1F,c\x0B\xFE\n",
     {{"ab", "c"}},
     2,
     3},
    {"HalfWidthKatakanaAreKept",
     "\xD4\xCF\xC0\xDE \xC0\xDB\xB3,\xA1\xDF\n",
     {{"\xD4\xCF\xC0\xDE \xC0\xDB\xB3", "\xA1\xDF"}},
     2,
     9},
    {"DoubleByteCharactersArriveWhole", "\x82\xA0,\x81\x40\x88\x9F\n", {{"\x82\xA0", "\x81\x40\x88\x9F"}}, 2, 5},
    // A lead byte whose trail byte is dropped stands alone: it is kept as
    // 0x80, which reads as one U+FFFD and pairs with nothing, and the next
    // character reads intact.
    {"LeadByteWithoutTrail",
     "\x82\xFD"
     "a\x82\x7F"
     "b\n",
     {{"\x80"
       "a\x80"
       "b"}},
     1,
     5},
    {"LeadByteBeforeADroppedByteStandsAlone",
     "\x82\x00"
     "A,\x81\x7F"
     "Z,\x82\x01\x82\xA0\n"s,
     {{"\x80"
       "A",
       "\x80"
       "Z",
       "\x80\x82\xA0"}},
     3,
     4},
    {"TrailByteInKanaRangeThenKana", "\x82\xB1\xB1\n", {{"\x82\xB1\xB1"}}, 1, 4},
    {"LeadByteAfterLeadByteIsATrail", "\x81\x81\x81\xB1,\x81\x81\xB1\n", {{"\x81\x81\x81\xB1", "\x81\x81\xB1"}}, 2, 5},
    {"LeadByteAloneThenKana", "\x82,\xB1x\n", {{"\x82", "\xB1x"}}, 2, 3},
    {"ByteFFAfterLeadByteIsDropped", "\x82\xFF\xB1\n", {{"\x80\xB1"}}, 1, 3},
    {"UnassignedPairArrivesWhole", "\x98\x8D\x93\xA1\n", {{"\x98\x8D\x93\xA1"}}, 1, 5},
    {"CarriageReturnDoesNotSplitACharacter", "\x82\r\xA0\n", {{"\x82\xA0"}}, 1, 3},
    {"QuoteAfterLeadByteIsStillAQuote", "\x82\"a\"\n", {{"\x82\"a"}}, 1, 4},
};

// Names each instance after its case, so failures and filters show the rule.
INSTANTIATE_TEST_SUITE_P(Cases, TCsvParse, testing::ValuesIn(kParseCases),
                         [](const testing::TestParamInfo<TParseCase>& info) { return std::string(info.param.name); });

// What the reader tells of a text besides the table.
struct TAccountCase {
    const char* name;
    std::string bytes;
    // Rows as the reader keeps them; swallowed lines of an unclosed quote make none.
    std::uint32_t rows;
    std::uint64_t droppedBytes;
    // Line numbers count from 1 by the text's line feeds, so a quoted line feed moves later
    // findings to the next line even inside one row.
    std::uint32_t firstDroppedByteLine;
    std::uint32_t unclosedQuoteLine;
    std::uint32_t unclosedQuoteLines;
    std::uint32_t shorterRows;
    // Row numbers count from 1, and each row's cell count is compared with the first row's before
    // padding.
    std::uint32_t firstShorterRow;
    std::uint32_t longerRows;
    std::uint32_t firstLongerRow;
};

std::ostream& operator<<(std::ostream& out, const TAccountCase& c)
{
    return out << c.name;
}

class TCsvAccount : public testing::TestWithParam<TAccountCase> { };

TEST_P(TCsvAccount, TellsWhatTheTextHeld)
{
    const TAccountCase& c = GetParam();
    const TCsvFiles files;
    TCsv csv;
    ASSERT_TRUE(csv.Load(files.Write(c.bytes).c_str()));
    const TReadAccount& account = csv.GetAccount();
    // The test expects CP932 for every case in the table.
    EXPECT_EQ(account.Encoding, TTextEncoding::Cp932);
    // Bytes is the file's full size, dropped bytes included.
    EXPECT_EQ(account.Bytes, c.bytes.size());
    EXPECT_EQ(account.Rows, c.rows);
    EXPECT_EQ(account.Rows, csv.GetRowCount());
    EXPECT_EQ(account.Columns, csv.GetColCount());
    EXPECT_EQ(account.DroppedBytes, c.droppedBytes);
    EXPECT_EQ(account.FirstDroppedByteLine, c.firstDroppedByteLine);
    EXPECT_EQ(account.UnclosedQuoteLine, c.unclosedQuoteLine);
    EXPECT_EQ(account.UnclosedQuoteLines, c.unclosedQuoteLines);
    EXPECT_EQ(account.ShorterRows, c.shorterRows);
    EXPECT_EQ(account.FirstShorterRow, c.firstShorterRow);
    EXPECT_EQ(account.LongerRows, c.longerRows);
    EXPECT_EQ(account.FirstLongerRow, c.firstLongerRow);
    // Load alone leaves both counters at zero.
    EXPECT_EQ(account.Persons, 0u) << "counted by the data set build";
    EXPECT_EQ(account.NotNumberCells, 0u);
}

const TAccountCase kAccountCases[] = {
    {"CleanText", "a,b\r\n1,2\r\n", 2, 0, 0, 0, 0, 0, 0, 0, 0},
    {"EmptyText", "", 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {"DroppedBytesWithTheLineOfTheFirst", "a\nb\n\"c\n\x01\",\x7F\xFF\n", 3, 3, 4, 0, 0, 0, 0, 1, 3},
    {"ZeroBytesAreDroppedBytes", "a\0\0\n"s, 1, 2, 1, 0, 0, 0, 0, 0, 0},
    {"KanaAndPairsAreNoDroppedBytes", "\xB1\x82\xA0\x98\x8D\x82\n", 1, 0, 0, 0, 0, 0, 0, 0, 0},
    {"UnclosedQuoteAtTheStart", "\"a,b\n1,2\n", 0, 0, 0, 1, 2, 0, 0, 0, 0},
    {"UnclosedQuoteSwallowsTheLinesToTheEnd", "h,v\nx,1\ny,\"2\nz,3\nw,4", 2, 0, 0, 3, 3, 0, 0, 0, 0},
    {"UnclosedQuoteOnTheLastLine", "h,v\nx,\"1\r\n", 1, 0, 0, 2, 1, 0, 0, 0, 0},
    {"QuotedLineFeedsBeforeTheUnclosedQuote", "\"a\nb\",c\n\"d\n", 1, 0, 0, 3, 1, 0, 0, 0, 0},
    {"ClosedQuotesAreNoFinding", "\"a\nb\",\"\"\n", 1, 0, 0, 0, 0, 0, 0, 0, 0},
    {"ShorterAndLongerRowsThanTheFirst", "h,a,b\nx,1\ny,1,2,3\n\nz,1,2\nw,1,2,3,4", 6, 0, 0, 0, 0, 2, 2, 2, 3},
};

INSTANTIATE_TEST_SUITE_P(Cases, TCsvAccount, testing::ValuesIn(kAccountCases),
                         [](const testing::TestParamInfo<TAccountCase>& info) { return std::string(info.param.name); });

// What the reader tells of the characters: replacement characters (a CP932
// code without a character, a lead byte without its trail), carriage returns
// that end no line, and the encoding detection's doubts.
TEST(TCsvLoad, TellsOfReplacedCharactersLoneReturnsAndDoubtfulEncodings)
{
    // Forty valid UTF-8 lines before one Latin-1 byte: the case expects detection still to pick
    // UTF-8, with the stray byte counted as dropped and no UTF-8 doubt set.
    std::string utf8WithStrayByte = "name,a\n";
    for (int p = 0; p < 40; ++p)
        utf8WithStrayByte += "\xE5\xB1\xB1\xE7\x94\xB0" + std::to_string(p) + ",1\n";  // 山田
    utf8WithStrayByte += "Ren\xE9,2\n";  // Latin-1 é
    const struct {
        const char* name;
        std::string bytes;
        TTextEncoding encoding;
        std::uint64_t replaced;
        std::uint32_t firstReplacedLine;
        std::uint64_t loneReturns;
        std::uint32_t firstLoneReturnLine;
        std::uint64_t dropped;
        // Set when CP932 was chosen although the text may have been UTF-8; the short UTF-8 case
        // with a stray byte sets it, the long one does not.
        bool looksLikeUtf8;
    } cases[] = {
        {"unassigned code and a lead byte before a comma", "n,a\r\n\x82\xF2,1\r\nB\x81,2\r\n", TTextEncoding::Cp932, 2,
         2, 0, 0, 0, false},
        {"lead bytes before dropped bytes",
         "n,a\n\x82\x00"
         "A,1\n\x81\x7F"
         "Z,2\n"s,
         TTextEncoding::Cp932, 2, 2, 0, 0, 2, false},
        {"lead byte at the end", "a\n\x82", TTextEncoding::Cp932, 1, 2, 0, 0, 0, false},
        {"lead byte before a quote", "a\n\x82\"b\"\n", TTextEncoding::Cp932, 1, 2, 0, 0, 0, false},
        {"assigned pairs, ASCII trail bytes and kana", "\x82\xA0\xB1\x81\x40\x83@\n", TTextEncoding::Cp932, 0, 0, 0, 0,
         0, false},
        {"unassigned pair with an ASCII trail byte", "a\n\x85@\n", TTextEncoding::Cp932, 1, 2, 0, 0, 0, false},
        {"returns without line feeds", "h\na,b\rc,d\re\r", TTextEncoding::Cp932, 0, 0, 3, 2, 0, false},
        {"returns before line feeds", "a\r\r\nb\r\n\"c\r\nd\"\r\n", TTextEncoding::Cp932, 0, 0, 0, 0, 0, false},
        {"UTF-8 with one stray byte", utf8WithStrayByte, TTextEncoding::Utf8, 0, 0, 0, 0, 1, false},
        {"UTF-8 with as many stray bytes as characters", "\xE4\xBD\x90\xFF\n", TTextEncoding::Cp932, 1, 1, 0, 0, 1,
         true},
        {"CP932 text", "\x8D\xB2\x93\xA1,\x96\xBC\x91\x4F\r\n", TTextEncoding::Cp932, 0, 0, 0, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TCsvFiles files;
        TCsv csv;
        ASSERT_TRUE(csv.Load(files.Write(c.bytes).c_str()));
        const TReadAccount& account = csv.GetAccount();
        EXPECT_EQ(account.Encoding, c.encoding);
        EXPECT_EQ(account.ReplacedCharacters, c.replaced);
        EXPECT_EQ(account.FirstReplacedCharacterLine, c.firstReplacedLine);
        EXPECT_EQ(account.LoneReturns, c.loneReturns);
        EXPECT_EQ(account.FirstLoneReturnLine, c.firstLoneReturnLine);
        EXPECT_EQ(account.DroppedBytes, c.dropped);
        EXPECT_EQ(account.LooksLikeUtf8, c.looksLikeUtf8);
        // HasFindings must be true exactly when a replaced, lone-return or dropped count is
        // non-zero or the UTF-8 doubt is set.
        EXPECT_EQ(account.HasFindings(), c.replaced + c.loneReturns + c.dropped != 0 || c.looksLikeUtf8);
    }
}

// Cells drawn from quotes, commas, line feeds, tabs, spaces and double-byte
// characters, written the way a spreadsheet quotes them, read back intact;
// long cells and ragged rows put the bytes at every offset of the scan.
TEST(TCsvLoad, ReadsBackWhatWasQuoted)
{
    // A fixed seed makes every run draw the same tables, so a failure reproduces.
    std::mt19937 random(20261216);
    // Pieces are appended whole, so a double-byte pair is never split inside a cell.
    const std::vector<std::string> pieces = {"a",
                                             "7",
                                             "-1.25",
                                             ",",
                                             "\"",
                                             "\n",
                                             "\t",
                                             " ",
                                             "\x82\xA0",
                                             "\x81\x40",
                                             "\x93\xFA\x96\x7B",
                                             "xxxxxxxxxxxxxxxxxxxxxxx"};
    // Each table is written twice, with line feeds and with carriage return plus line feed, used
    // both as row end and as a quoted line break.
    for (const std::string lineEnd : {"\n", "\r\n"}) {
        TTable table;
        std::string bytes;
        std::uint32_t widest = 0;
        std::size_t longest = 0;
        for (int r = 0; r < 300; ++r) {
            // Rows have 1 to 9 cells, and the widest sets the expected column count.
            std::vector<std::string> row(1 + random() % 9);
            widest = std::max(widest, static_cast<std::uint32_t>(row.size()));
            for (std::size_t k = 0; k < row.size(); ++k) {
                // One cell in four is empty; the rest join 0 to 11 random pieces.
                const int length = random() % 4 == 0 ? 0 : static_cast<int>(random() % 12);
                for (int i = 0; i < length; ++i)
                    row[k] += pieces[random() % pieces.size()];
                longest = std::max(longest, row[k].size());
                // Quoting is required for a comma, quote or line feed, and added at random to one
                // other cell in five.
                const bool quoted = row[k].find_first_of(",\"\n") != std::string::npos || random() % 5 == 0;
                if (k > 0)
                    bytes += ',';
                if (quoted) {
                    bytes += '"';
                    for (char c : row[k]) {
                        // A line break inside quotes is written with the current line end, so with
                        // "\r\n" the reader must drop the return and give back a bare line feed; a
                        // quote is written doubled.
                        if (c == '\n')
                            bytes += lineEnd;
                        else
                            bytes += c == '"' ? "\"\"" : std::string(1, c);
                    }
                    bytes += '"';
                } else {
                    bytes += row[k];
                }
            }
            bytes += lineEnd;
            table.push_back(std::move(row));
        }
        // Short rows read back padded with empty cells to the widest row.
        for (auto& row : table)
            row.resize(widest);

        const TCsvFiles files;
        TCsv csv;
        ASSERT_TRUE(csv.Load(files.Write(bytes).c_str()));
        EXPECT_EQ(csv.GetColCount(), widest);
        // Cell size is the longest cell plus its zero byte.
        EXPECT_EQ(csv.GetCellSize(), longest + 1);
        EXPECT_EQ(Rows(csv), table);
    }
}

TEST(TCsvLoad, SecondLoadOnALoadedObjectChangesNothing)
{
    const TCsvFiles files;
    const std::string empty = files.Write("", "empty.csv");
    const std::string other = files.Write("a,b\n", "other.csv");

    // A loaded empty file still counts as loaded: Load of another file then fails, and cell size
    // stays 1.
    TCsv emptyCsv;
    ASSERT_TRUE(emptyCsv.Load(empty.c_str()));
    EXPECT_FALSE(emptyCsv.Load(other.c_str()));
    EXPECT_EQ(emptyCsv.GetRowCount(), 0u);
    EXPECT_EQ(emptyCsv.GetCellSize(), 1u);

    TCsv csv;
    ASSERT_TRUE(csv.Load(other.c_str()));
    // The pointer is kept to show that the failed second Load leaves the cell storage where it
    // was, not only equal contents.
    const char* cell = csv.GetCell(0, 1);
    EXPECT_FALSE(csv.Load(empty.c_str()));
    EXPECT_EQ(csv.GetCell(0, 1), cell);
    EXPECT_EQ(Rows(csv), (TTable{{"a", "b"}}));
}

TEST(TCsvLoad, UnreadablePathsFailWithTheirReasonAndLeaveTheObjectUsable)
{
    const TCsvFiles files;
    const std::string good = files.Write("a\n");
    struct TCase {
        std::string path;
        TCsvLoadError error;
    };
    // A path below a regular file and an empty path both give NotFound; a folder and a device each
    // have a code of their own.
    std::vector<TCase> bad = {
        {files.Folder() + "/missing.csv", TCsvLoadError::NotFound},
        {good + "/below-a-file.csv", TCsvLoadError::NotFound},
        {"", TCsvLoadError::NotFound},
        {files.Folder(), TCsvLoadError::IsFolder},
        {"/dev/null", TCsvLoadError::NotRegularFile},
    };
    // Only when not root, since root bypasses file mode bits and a mode-0 file would still open.
    if (::geteuid() != 0) {
        const std::string locked = files.Write("a\n", "locked.csv");
        ::chmod(locked.c_str(), 0);
        bad.push_back({locked, TCsvLoadError::NoPermission});
    }
    // Each failure must leave the object empty and ready, shown by a successful Load of the good
    // file on that same object.
    for (const TCase& c : bad) {
        SCOPED_TRACE(c.path);
        TCsv csv;
        const TCsvLoadResult result = csv.Load(c.path.c_str());
        EXPECT_FALSE(result);
        EXPECT_EQ(result.Error, c.error);
        ExpectEmpty(csv);
        EXPECT_TRUE(csv.Load(good.c_str()));
        EXPECT_EQ(csv.GetRowCount(), 1u);
    }
    TCsv csv;
    // A null path falls under NotFound too; after one successful Load, a further Load reports
    // AlreadyLoaded even for the same file.
    EXPECT_EQ(csv.Load(nullptr).Error, TCsvLoadError::NotFound);
    ExpectEmpty(csv);
    ASSERT_TRUE(csv.Load(good.c_str()));
    EXPECT_EQ(csv.Load(good.c_str()).Error, TCsvLoadError::AlreadyLoaded);
}

// A named pipe: refused where only regular files are read, read to its end
// otherwise; without a writer it reads as empty instead of waiting for one.
TEST(TCsvLoad, NamedPipes)
{
    const TCsvFiles files;
    const std::string fifo = files.Folder() + "/pipe.csv";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    TCsv regularOnly;
    // With the default sources the pipe is refused; TSources::Any below lets Load read it.
    EXPECT_EQ(regularOnly.Load(fifo.c_str()).Error, TCsvLoadError::NotRegularFile);
    ExpectEmpty(regularOnly);

    TCsv withoutWriter;
    // Nothing holds the write end here, and the case expects Load to return an empty table instead
    // of waiting.
    ASSERT_TRUE(withoutWriter.Load(fifo.c_str(), {}, TCsv::TSources::Any));
    EXPECT_EQ(withoutWriter.GetRowCount(), 0u);
    EXPECT_EQ(withoutWriter.GetAccount().Bytes, 0u);

    // A writer that is there before the read and writes more than a pipe holds.
    const int writer = ::open(fifo.c_str(), O_RDWR);
    ASSERT_GE(writer, 0);
    std::string bytes = "name,a\n";
    // On Linux the read-write open above does not wait for a reader, so a writer exists before
    // Load opens the pipe. The text grows past 300000 bytes, so the thread blocks until Load
    // drains the pipe, and closing the write end gives Load its end of file.
    while (bytes.size() < 300000)
        bytes += "person,1.5\n";
    bytes += "last,2";
    std::thread write([&] {
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t n = ::write(writer, bytes.data() + done, bytes.size() - done);
            ASSERT_GT(n, 0);
            done += static_cast<std::size_t>(n);
        }
        ::close(writer);
    });
    TCsv withWriter;
    const TCsvLoadResult result = withWriter.Load(fifo.c_str(), {}, TCsv::TSources::Any);
    write.join();
    ASSERT_TRUE(result);
    EXPECT_EQ(withWriter.GetAccount().Bytes, bytes.size());
    // Rows are the header, one per 11-byte "person,1.5\n", then "last,2"; the 13 subtracted is the
    // 7-byte header plus the 6-byte last line without a line feed.
    EXPECT_EQ(withWriter.GetRowCount(), 1 + (bytes.size() - 13) / 11 + 1);
    EXPECT_EQ(withWriter.GetRow(static_cast<int>(withWriter.GetRowCount() - 1)),
              (std::vector<std::string>{"last", "2"}));
}

TEST(TCsvLoad, DescriptorIsReadFromWhereItStandsToItsEnd)
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const std::string bytes = "a,b\r\nc,d";
    // Written and then closed before LoadDescriptor, so the read end holds the whole text and then
    // reports end of file.
    ASSERT_EQ(::write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(ends[1]);
    TCsv csv;
    ASSERT_TRUE(csv.LoadDescriptor(ends[0]));
    EXPECT_EQ(Rows(csv), (TTable{{"a", "b"}, {"c", "d"}}));
    // F_GETFD fails on a closed descriptor, so success shows that LoadDescriptor did not close it.
    EXPECT_NE(::fcntl(ends[0], F_GETFD), -1) << "the descriptor stays open";
    EXPECT_EQ(csv.LoadDescriptor(ends[0]).Error, TCsvLoadError::AlreadyLoaded);
    ::close(ends[0]);

    const TCsvFiles files;
    const std::string path = files.Write("skip\nx,y\n");
    const int fd = ::open(path.c_str(), O_RDONLY);
    // Seeking past the 5 bytes of "skip\n" shows that reading starts at the current offset, not at
    // the start of the file.
    ASSERT_EQ(::lseek(fd, 5, SEEK_SET), 5);
    TCsv rest;
    ASSERT_TRUE(rest.LoadDescriptor(fd));
    ::close(fd);
    EXPECT_EQ(Rows(rest), (TTable{{"x", "y"}}));
}

TEST(TCsvLoad, PathIsTakenAsNativeBytes)
{
    const TCsvFiles files;
    // UTF-8 as the file system stores it, and bytes that are no UTF-8 at all.
    for (const std::string name : {"\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF.csv", "\x83\x66\x81\x5B\x83\x5E.csv"}) {
        // Load is expected to open each file under the exact bytes it was written with, valid
        // UTF-8 or not.
        TCsv csv;
        EXPECT_TRUE(csv.Load(files.Write("x\n", name).c_str()));
        EXPECT_EQ(csv.GetRowCount(), 1u);
    }
}

TEST(TCsvAccess, OutOfRangeAndMissingCells)
{
    const TCsvFiles files;
    TCsv csv;
    // Before any Load, GetRow of row 0 gives an empty vector.
    EXPECT_TRUE(csv.GetRow(0).empty());
    ASSERT_TRUE(csv.Load(files.Write("a,b,c\nd\n").c_str()));
    EXPECT_EQ(csv.GetCell(2, 0), nullptr);
    EXPECT_EQ(csv.GetCell(0, 3), nullptr);
    // Row 1 has one cell but the table three columns, so cell 1,2 is a padded empty string, not
    // null; only positions past the table give null.
    ASSERT_NE(csv.GetCell(1, 2), nullptr);
    EXPECT_STREQ(csv.GetCell(1, 2), "");
    EXPECT_STREQ(csv.GetCell(0, 2), "c");
    EXPECT_TRUE(csv.GetRow(2).empty());
    // A negative row is out of range for GetRow as well.
    EXPECT_TRUE(csv.GetRow(-1).empty());
    // The leftover element shows that an out-of-range GetRowView empties the vector.
    std::vector<std::string_view> cells{"stale"};
    csv.GetRowView(2, cells);
    EXPECT_TRUE(cells.empty());
    EXPECT_TRUE(csv.GetRowText(2).empty());
}

// Texts whose accepted bytes are counted by hand: carriage returns and
// dropped bytes are not accepted, and the filling pass stops at the line
// feed of the last row. The count runs over both passes against the text's
// bytes counted twice.
TEST(TCsvProgress, CalledAfterEveryAcceptedByteOfBothPasses)
{
    struct TCase {
        std::string bytes;
        int measured;
        int filled;
    };
    // Worked count for the first case: 14 bytes, less the carriage return and the dropped 0x01,
    // leave 12 accepted per pass. After an unclosed quote the filling pass fills nothing
    // ("\"abc\n") or stops after the rows before it ("a\n\"bc" fills only "a\n").
    const TCase cases[] = {
        {"a,\"b\"\"c\"\r\n\x01\xB1x\n", 12, 12},
        {"ab\n\xFF"
         "cd\nef",
         8, 8},
        {"a\nbc", 4, 4},
        {"\x82\xA0\x82\n", 4, 4},
        {"\"abc\n", 5, 0},
        {"a\n\"bc", 5, 2},
        {"", 0, 0},
    };
    const TCsvFiles files;
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        std::vector<std::uint64_t> seen;
        std::uint64_t totalSeen = 0;
        TCsv csv;
        // The hook gets the bytes done and the total; returning 0 asks for the next call after the
        // very next accepted byte.
        ASSERT_TRUE(csv.Load(files.Write(c.bytes).c_str(), [&](std::uint64_t done, std::uint64_t total) {
            seen.push_back(done);
            totalSeen = total;
            return std::size_t{0};
        }));
        ASSERT_EQ(seen.size(), static_cast<std::size_t>(c.measured + c.filled));
        // An empty text gives no calls at all, so there is no total to check.
        if (seen.empty())
            continue;
        const std::uint64_t textBytes = c.bytes.size();
        // The total is twice the text size, since both passes are reported on one scale.
        EXPECT_EQ(totalSeen, 2 * textBytes);
        // 1, 2, ... in the first pass; from the text's size on in the second.
        for (int k = 0; k < c.measured; ++k)
            EXPECT_EQ(seen[static_cast<std::size_t>(k)], static_cast<std::uint64_t>(k + 1));
        for (int k = 0; k < c.filled; ++k)
            EXPECT_EQ(seen[static_cast<std::size_t>(c.measured + k)], textBytes + static_cast<std::uint64_t>(k + 1));
        EXPECT_LE(seen.back(), totalSeen);
    }
}

// A hook that allows m further bytes is called after accepted bytes 1,
// m + 2, 2m + 3, ... of each pass, also inside long runs of plain bytes.
TEST(TCsvProgress, BudgetSpacesTheCalls)
{
    const TCsvFiles files;
    // One hundred x, a line feed and "a,b\n" make 105 accepted bytes.
    const std::string path = files.Write(std::string(100, 'x') + "\n" + "a,b\n");  // 105 accepted bytes
    struct TCase {
        std::size_t budget;
        int callsPerPass;
    };
    // Worked spacing: budget 9 calls after bytes 1, 11, ..., 101, which is 11 calls; budget 1
    // after 1, 3, ..., 105, which is 53; budget 103 after 1 and 105; budget 104 would next call
    // after byte 106, past the end, so only once.
    for (const TCase c :
         {TCase{0, 105}, TCase{1, 53}, TCase{9, 11}, TCase{103, 2}, TCase{104, 1}, TCase{SIZE_MAX, 1}}) {
        SCOPED_TRACE(c.budget);
        int calls = 0;
        TCsv csv;
        ASSERT_TRUE(csv.Load(path.c_str(), [&](std::uint64_t, std::uint64_t) {
            ++calls;
            return c.budget;
        }));
        EXPECT_EQ(calls, 2 * c.callsPerPass);
        // The first row is padded to the second row's two columns whatever the spacing.
        EXPECT_EQ(Rows(csv), (TTable{{std::string(100, 'x'), ""}, {"a", "b"}}));
    }
}

// A stop in either pass, or an exception from the hook, leaves the object
// empty and ready for the next Load.
TEST(TCsvProgress, StopOrExceptionLeavesTheObjectEmpty)
{
    const TCsvFiles files;
    const std::string path = files.Write("a,b\nc,d\n");
    for (const bool stop : {true, false}) {
        // The text has 8 accepted bytes per pass, so call 1 falls in the measuring pass and call
        // 10 after the second byte of the filling pass.
        for (int at : {1, 10}) {  // in the measuring pass, in the filling pass
            SCOPED_TRACE(testing::Message() << (stop ? "stop" : "throw") << " at " << at);
            TCsv csv;
            int calls = 0;
            // Returning nullopt asks Load to stop and report Cancelled; a throw lets the exception
            // leave Load.
            const TCsv::TProgress progress = [&](std::uint64_t, std::uint64_t) -> std::optional<std::size_t> {
                if (++calls != at)
                    return 0;
                if (!stop)
                    throw std::runtime_error("stop");
                return std::nullopt;
            };
            if (stop)
                EXPECT_EQ(csv.Load(path.c_str(), progress).Error, TCsvLoadError::Cancelled);
            else
                EXPECT_THROW(csv.Load(path.c_str(), progress), std::runtime_error);
            // The count equals at, so the hook is not called again after it stops or throws.
            EXPECT_EQ(calls, at);
            ExpectEmpty(csv);
            EXPECT_TRUE(csv.Load(path.c_str()));
            EXPECT_EQ(csv.GetRowCount(), 2u);
        }
    }
}

}  // namespace
