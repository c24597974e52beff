// Files in each encoding a user may have, through the reader and the data
// set build: the same table from the same text, whatever the bytes.
#include "DataSetLists.h"
#include "data/BuildDataSet.h"
#include "read/AnsiCodePage.h"
#include "read/TCsv.h"
#include "read/TextEncoding.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using namespace std::string_literals;

// Quotes with a comma and a line feed inside, CR LF line ends, half-width
// katakana, an empty cell, a cell that is no number, and a control character
// that every encoding drops.
const std::u16string kText = u"名前,\"身長, cm\",ｽｺｱ\r\n"
                             u"佐\u0001藤,170.5,3\r\n"
                             u"\"鈴木\n一郎\",165,4\r\n"
                             u"ﾔﾏﾀﾞ,,x\r\n";
// The header row as read: the quoted header keeps its comma and space.
const TTexts kHeaders = {u"名前", u"身長, cm", u"ｽｺｱ"};

// Writes each UTF-16 unit as two bytes in the chosen order, with no mark: u'A' gives 0x41 0x00
// little-endian and 0x00 0x41 big-endian.
std::string Utf16Bytes(std::u16string_view text, bool bigEndian)
{
    std::string bytes;
    for (const char16_t unit : text) {
        const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

// Byte order marks put in front of a file to state its encoding.
const std::string kUtf8Mark = "\xEF\xBB\xBF";
const std::string kUtf16LEMark = "\xFF\xFE", kUtf16BEMark = "\xFE\xFF";

// What Read returns: the reader's account of the file, the header texts and every person of the
// built data set.
struct TRead {
    TReadAccount account;
    TTexts headers;
    TPersonList persons;
};

class ReadEncodingsTest : public ::testing::Test {
protected:
    // Removes the one temp file after each test.
    void TearDown() override { std::filesystem::remove(path); }

    TRead Read(const std::string& bytes, TEncodingChoice choice = TEncodingChoice::Auto)
    {
        // Truncates and rewrites the file, so each call within a test reads only the bytes it was
        // given.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        TCsv csv;
        csv.SetEncoding(choice);
        // Load must succeed in every case; BuildDataSet then fills the account, using the default
        // number format.
        EXPECT_TRUE(csv.Load(path.c_str()));
        TRead read;
        TDataSet dataSet;
        BuildDataSet(csv, TNumberFormat(), dataSet, &read.account);
        read.headers = Texts(dataSet.Headers());
        read.persons = AllPersons(dataSet);
        return read;
    }

    // The process id in the name keeps concurrent test runs from sharing the file.
    std::string path =
        (std::filesystem::temp_directory_path() / ("tavrin-encodings-" + std::to_string(getpid()) + ".csv")).string();
};

TEST_F(ReadEncodingsTest, SameTableFromEveryEncoding)
{
    struct Case {
        const char* what;
        std::string bytes;
        TTextEncoding encoding;
    };
    const Case cases[] = {
        {"CP932", Utf16ToAnsi(kText), TTextEncoding::Cp932},
        {"UTF-8 with mark", kUtf8Mark + ToUtf8(kText), TTextEncoding::Utf8},
        {"UTF-8 without mark", ToUtf8(kText), TTextEncoding::Utf8},
        {"UTF-16 LE", kUtf16LEMark + Utf16Bytes(kText, false), TTextEncoding::Utf16LE},
        {"UTF-16 BE", kUtf16BEMark + Utf16Bytes(kText, true), TTextEncoding::Utf16BE},
    };
    for (const Case& c : cases) {
        const TRead read = Read(c.bytes);
        EXPECT_EQ(read.account.Encoding, c.encoding) << c.what;
        // Bytes counts the whole file, the mark included.
        EXPECT_EQ(read.account.Bytes, c.bytes.size()) << c.what;
        EXPECT_EQ(read.account.DroppedBytes, 1u) << c.what << ": the control character";
        EXPECT_EQ(read.account.FirstDroppedByteLine, 2u) << c.what;
        EXPECT_EQ(read.account.Rows, 4u) << c.what;
        EXPECT_EQ(read.account.EmptyCells, 1u) << c.what;
        EXPECT_EQ(read.account.NotNumberCells, 1u) << c.what;
        EXPECT_EQ(read.headers, kHeaders) << c.what;
        ASSERT_EQ(read.persons.size(), 3u) << c.what;
        EXPECT_EQ(read.persons[0].Name(), u"佐藤") << c.what;
        EXPECT_EQ(read.persons[0].Values(), (std::vector<long double>{170.5L, 3.0L})) << c.what;
        // A line feed inside quotes stays part of the name.
        EXPECT_EQ(read.persons[1].Name(), u"鈴木\n一郎") << c.what;
        EXPECT_EQ(read.persons[1].Values(), (std::vector<long double>{165.0L, 4.0L})) << c.what;
        // ﾔﾏﾀﾞ's values are not checked, since one cell is empty and the other is no number.
        EXPECT_EQ(read.persons[2].Name(), u"ﾔﾏﾀﾞ") << c.what;
    }
}

TEST_F(ReadEncodingsTest, ShortCp932FilesAreNotTakenForUtf8)
{
    // Short files of CP932 text with full-width or half-width characters, whose bytes Auto must
    // not take for UTF-8.
    const std::u16string texts[] = {u"名前,A\r\n佐藤,1\r\n", u"ｱ,1\n", u"あ\n", u"氏名\n鈴木\n"};
    for (const std::u16string& text : texts) {
        const TRead read = Read(Utf16ToAnsi(text));
        EXPECT_EQ(read.account.Encoding, TTextEncoding::Cp932) << ToUtf8(text);
        EXPECT_EQ(read.account.DroppedBytes, 0u) << ToUtf8(text);
        // The first cell runs to the first comma or line end, so the first text gives 名前.
        const std::u16string firstCell = text.substr(0, text.find_first_of(u",\r\n"));
        ASSERT_FALSE(read.headers.empty());
        EXPECT_EQ(read.headers[0], firstCell);
    }
}

TEST_F(ReadEncodingsTest, BytesThatAreNoCharacterAreDroppedAndCounted)
{
    struct Case {
        const char* what;
        std::string bytes;
        TEncodingChoice choice;
        TTextEncoding encoding;
        std::u16string label;  // of the one person
        std::uint64_t dropped;
        std::uint32_t line;
    };
    const std::string utf8Row = "\xE4\xBD\x90\xFF\xE8\x97\xA4,1\n";  // 佐, a stray 0xFF, 藤
    const Case cases[] = {
        {"UTF-8 with mark, one invalid byte", kUtf8Mark + "A\n" + utf8Row, TEncodingChoice::Auto, TTextEncoding::Utf8,
         u"佐藤", 1, 2},
        // Without a mark the file is not UTF-8 as a whole, so it is CP932 by
        // the rules of detection (where 0xFF is no character either); asked
        // for, it reads as UTF-8.
        {"UTF-8 without mark, auto", "A\n" + utf8Row, TEncodingChoice::Auto, TTextEncoding::Cp932, u"", 1, 2},
        {"UTF-8 without mark, chosen", "A\n" + utf8Row, TEncodingChoice::Utf8, TTextEncoding::Utf8, u"佐藤", 1, 2},
        {"UTF-8 cut inside its last character", kUtf8Mark + "A\n\xE4\xBD\x90,1\n\xE8\x97", TEncodingChoice::Auto,
         TTextEncoding::Utf8, u"佐", 2, 3},
        {"UTF-16 lone surrogate",
         kUtf16LEMark + Utf16Bytes(u"A\n佐", false) + "\x00\xD8"s + Utf16Bytes(u"藤,1\n", false), TEncodingChoice::Auto,
         TTextEncoding::Utf16LE, u"佐藤", 2, 2},
        {"UTF-16 odd last byte", kUtf16BEMark + Utf16Bytes(u"A\n佐藤,1\n", true) + "x", TEncodingChoice::Auto,
         TTextEncoding::Utf16BE, u"佐藤", 1, 3},
    };
    for (const Case& c : cases) {
        const TRead read = Read(c.bytes, c.choice);
        EXPECT_EQ(read.account.Encoding, c.encoding) << c.what;
        EXPECT_EQ(read.account.DroppedBytes, c.dropped) << c.what;
        EXPECT_EQ(read.account.FirstDroppedByteLine, c.line) << c.what;
        ASSERT_EQ(read.persons.size(), 1u) << c.what;
        // An empty label marks the CP932 reading, whose name is not checked.
        if (!c.label.empty()) {
            EXPECT_EQ(read.persons[0].Name(), c.label) << c.what;
        }
    }
}

TEST_F(ReadEncodingsTest, ChoiceOverridesDetection)
{
    const std::string utf8 = ToUtf8(u"名前,A\n佐藤,1\n");
    struct Case {
        const char* what;
        std::string bytes;
        TEncodingChoice choice;
        TTextEncoding encoding;
        std::u16string name;
    };
    // UTF-8 bytes read as CP932 give whatever AnsiToUtf16 makes of the same bytes; with UTF-16
    // chosen and no mark, the byte order is still found, so LE and BE give their own encodings.
    const Case cases[] = {
        {"UTF-8 read as CP932", utf8, TEncodingChoice::Cp932, TTextEncoding::Cp932,
         AnsiToUtf16("\xE4\xBD\x90\xE8\x97\xA4")},
        {"UTF-8 mark with UTF-8 chosen", kUtf8Mark + utf8, TEncodingChoice::Utf8, TTextEncoding::Utf8, u"佐藤"},
        {"UTF-16 LE without mark", Utf16Bytes(u"名前,A\n佐藤,1\n", false), TEncodingChoice::Utf16,
         TTextEncoding::Utf16LE, u"佐藤"},
        {"UTF-16 BE without mark", Utf16Bytes(u"名前,A\n佐藤,1\n", true), TEncodingChoice::Utf16,
         TTextEncoding::Utf16BE, u"佐藤"},
        {"UTF-16 BE mark with UTF-16 chosen", kUtf16BEMark + Utf16Bytes(u"名前,A\n佐藤,1\n", true),
         TEncodingChoice::Utf16, TTextEncoding::Utf16BE, u"佐藤"},
    };
    for (const Case& c : cases) {
        const TRead read = Read(c.bytes, c.choice);
        EXPECT_EQ(read.account.Encoding, c.encoding) << c.what;
        ASSERT_EQ(read.persons.size(), 1u) << c.what;
        EXPECT_EQ(read.persons[0].Name(), c.name) << c.what;
        EXPECT_EQ(read.persons[0].Values(), std::vector<long double>{1.0L}) << c.what;
    }
}

}  // namespace
