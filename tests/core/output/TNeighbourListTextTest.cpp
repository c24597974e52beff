/*
 * Checks that TNeighbourListText writes a header line and then, for each person in file order, one
 * line per neighbour in list order with its rank, the other person's label and the value at the
 * given decimals, quoted as in the matrix file. It also checks that WriteCsvFile, run on several
 * threads, hands over bytes that join to BuildCsvFile, and that it reports the line count as it
 * goes.
 */
#include "output/TNeighbourListText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestLabels.h"
#include "TestPersons.h"
#include "read/AnsiCodePage.h"

namespace {

const TTextList Labels = {u"田中 太郎", u"鈴木,\"表\"", u"ソフィア"};

// Each inner list holds one person's neighbours as {other person's index, value}; the empty third
// list gives ソフィア no line at all.
const std::vector<std::vector<TNeighbour>> Lists = {
    {{2, 0.125L}, {1, -0.5L}},
    {{0, -0.5L}},
    {},
};

}  // namespace

TEST(NeighbourListTextTest, LinesInFileOrderWithMatrixFields)
{
    struct Case {
        TNumberFormat format;
        int decimals;
        std::u16string expected;
    };
    const Case cases[] = {
        {TNumberFormat(u'.'), 2,
         u"person,rank,other,value\r\n"
         u"\"田中 太郎\",1,ソフィア,0.13\r\n"
         u"\"田中 太郎\",2,\"鈴木,\"\"表\"\"\",-0.50\r\n"
         u"\"鈴木,\"\"表\"\"\",1,\"田中 太郎\",-0.50\r\n"},
        // A comma as decimal separator puts the values in quotes, as in the matrix file.
        {TNumberFormat(u','), 1,
         u"person,rank,other,value\r\n"
         u"\"田中 太郎\",1,ソフィア,\"0,1\"\r\n"
         u"\"田中 太郎\",2,\"鈴木,\"\"表\"\"\",\"-0,5\"\r\n"
         u"\"鈴木,\"\"表\"\"\",1,\"田中 太郎\",\"-0,5\"\r\n"},
    };
    for (const Case& c : cases) {
        const TNeighbourListText text(Labels, Lists, c.format, c.decimals);
        EXPECT_EQ(text.BuildCsvFile(), Utf16ToAnsi(c.expected));
        // Three neighbour lines plus the header make four.
        EXPECT_EQ(text.GetLineCount(), 4u);
    }
}

TEST(NeighbourListTextTest, BlocksFromSeveralThreadsKeepTheOrderAndCountTheLines)
{
    // Enough persons for many blocks.
    const std::size_t n = 40000;
    const TPersonList persons = TestPersons::Blank(n);
    std::vector<std::vector<TNeighbour>> lists(n);
    // Person p's single neighbour is p + 1, wrapping to 0, with value 1 / (p + 1): for p = 39999
    // that is 1/40000, which prints as 0.000 at three decimals.
    for (std::size_t p = 0; p < n; ++p)
        lists[p] = {{static_cast<std::int32_t>((p + 1) % n), 1.0L / static_cast<long double>(p + 1)}};
    const TNeighbourListText text(*LabelsOf(persons), lists, TNumberFormat(u'.'), 3);
    std::string joined;
    std::uint64_t lastHeard = 0;
    text.WriteCsvFile([&](std::string_view bytes) { joined += bytes; }, 3,
                      [&](std::uint64_t lines) { lastHeard = lines; });
    EXPECT_EQ(joined, text.BuildCsvFile());
    // The last progress report counts every line, the header included: n + 1.
    EXPECT_EQ(lastHeard, n + 1);
    EXPECT_EQ(text.GetLineCount(), n + 1);
    EXPECT_NE(joined.find("\r\n39999,1,0,0.000\r\n"), std::string::npos);
}
