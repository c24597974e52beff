/*
 * Tests the text-encoding helpers: DetectEncoding's choice and mark length, IsValidUtf8, UTF-16 to
 * UTF-8 conversion with dropped-byte counts, removal of invalid UTF-8 bytes, and UTF-8 to UTF-16
 * with replacement characters. Each case feeds a fixed byte string and checks the output together
 * with the count and position reported for what was no character.
 */
#include "read/TextEncoding.h"

#include <gtest/gtest.h>

#include <string>

TEST(TextEncodingTest, Detection)
{
    struct Case {
        const char* what;
        std::string bytes;
        TTextEncoding encoding;
        std::size_t mark;
    };
    // In these short cases a single bad byte or a cut character keeps CP932, and pure ASCII stays
    // CP932 too. MarkLength is the leading mark's byte count: 3 for UTF-8, 2 for either UTF-16
    // order. Strings holding zero bytes are built with an explicit length.
    const Case cases[] = {
        {"ASCII only", "name,a\r\nx,1\r\n", TTextEncoding::Cp932, 0},
        {"empty", "", TTextEncoding::Cp932, 0},
        {"UTF-8 mark", "\xEF\xBB\xBFname\r\n", TTextEncoding::Utf8, 3},
        {"UTF-8 mark alone", "\xEF\xBB\xBF", TTextEncoding::Utf8, 3},
        {"UTF-16 LE mark", std::string("\xFF\xFEn\0", 4), TTextEncoding::Utf16LE, 2},
        {"UTF-16 BE mark", std::string("\xFE\xFF\0n", 4), TTextEncoding::Utf16BE, 2},
        {"UTF-8 without mark", "\xE4\xBD\x90\xE8\x97\xA4,1\n", TTextEncoding::Utf8, 0},  // 佐藤
        // Short CP932 files that must stay CP932.
        {"CP932 佐藤", "\x8D\xB2\x93\xA1,1\r\n", TTextEncoding::Cp932, 0},
        {"CP932 名前", "\x96\xBC\x91\x4F\r\n", TTextEncoding::Cp932, 0},
        {"CP932 half-width kana", "\xD4\xCF\xC0\xDE,1\r\n", TTextEncoding::Cp932, 0},  // ﾔﾏﾀﾞ
        {"CP932 あ", "\x82\xA0", TTextEncoding::Cp932, 0},
        {"UTF-8 with one invalid byte", "\xE4\xBD\x90\xFF\n", TTextEncoding::Cp932, 0},
        {"UTF-8 cut in a character", "\xE4\xBD", TTextEncoding::Cp932, 0},
    };
    for (const Case& c : cases) {
        const TDetectedEncoding found = DetectEncoding(c.bytes);
        EXPECT_EQ(found.Encoding, c.encoding) << c.what;
        EXPECT_EQ(found.MarkLength, c.mark) << c.what;
    }
}

TEST(TextEncodingTest, Utf8Validity)
{
    // The stray 0x80 comes after eight plain bytes, so one case covers a bad byte right after a
    // run of ASCII.
    EXPECT_TRUE(IsValidUtf8("plain ASCII that is longer than eight bytes"));
    EXPECT_TRUE(IsValidUtf8("\xF0\x9F\x98\x80 and \xEF\xBD\xB1"));  // U+1F600, half-width ｱ
    EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));  // overlong '/'
    EXPECT_FALSE(IsValidUtf8("\xE0\x80\xAF"));  // overlong
    EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));  // a surrogate
    EXPECT_FALSE(IsValidUtf8("\xF4\x90\x80\x80"));  // above U+10FFFF
    EXPECT_FALSE(IsValidUtf8("abcdefgh\x80"));  // a lone continuation after a fast run
}

TEST(TextEncodingTest, Utf16ToUtf8DropsWhatIsNoCharacter)
{
    // The output is sized by Utf8RoomForUtf16 for the input length, then cut to the length
    // Utf16ToUtf8 returns.
    const auto convert = [](const std::string& bytes, bool bigEndian, TDroppedBytes& dropped) {
        std::string out(Utf8RoomForUtf16(bytes.size()), '\0');
        out.resize(Utf16ToUtf8(bytes, bigEndian, out.data(), dropped));
        return out;
    };
    TDroppedBytes dropped;
    // "佐" U+4F50, U+1F600 as a pair, a lone high surrogate, then "a".
    const std::string le("\x50\x4F\x3D\xD8\x00\xDE\x00\xD8\x61\x00", 10);
    EXPECT_EQ(convert(le, false, dropped),
              "\xE4\xBD\x90\xF0\x9F\x98\x80"
              "a");
    EXPECT_EQ(dropped.Count, 2u) << "the two bytes of the surrogate";
    // The lone surrogate is the pair of bytes at offsets 6 and 7, and FirstAt reports 7.
    EXPECT_EQ(dropped.FirstAt, 7u);
    // Reset before the next conversion, so its count and first position are checked alone.
    dropped = {};
    const std::string be("\x4F\x50\x00", 3);
    EXPECT_EQ(convert(be, true, dropped), "\xE4\xBD\x90");
    EXPECT_EQ(dropped.Count, 1u) << "a last odd byte";
    EXPECT_EQ(dropped.FirstAt, 3u);
    // Three units of three bytes each fill the room.
    dropped = {};
    // Six bytes are three units of three UTF-8 bytes each, 9 in all, which must equal the room
    // given for 6 bytes.
    EXPECT_EQ(convert("\x4F\x50\x4F\x50\x4F\x50", true, dropped).size(), Utf8RoomForUtf16(6));
}

TEST(TextEncodingTest, DropInvalidUtf8KeepsWholeCharacters)
{
    std::string text = "a\xFF"
                       "b\xE4\xBD"
                       "c\xE4\xBD\x90\xE8";
    TDroppedBytes dropped;
    // Four bytes go: 0xFF, the two bytes of the character cut short by "c", and the lone 0xE8 at
    // the end, while the whole character before it stays.
    text.resize(DropInvalidUtf8(text.data(), text.size(), dropped));
    EXPECT_EQ(text, "abc\xE4\xBD\x90");
    EXPECT_EQ(dropped.Count, 4u);
    EXPECT_EQ(dropped.FirstAt, 1u);
}

TEST(TextEncodingTest, Utf8ToUtf16)
{
    std::uint64_t invalid = 0;
    EXPECT_EQ(Utf8ToUtf16("\xE4\xBD\x90\xE8\x97\xA4 \xEF\xBE\x94\xF0\x9F\x98\x80", invalid), u"佐藤 ﾔ\U0001F600");
    EXPECT_EQ(invalid, 0u);
    // A stray byte, a character cut short by the next one, and a cut end.
    EXPECT_EQ(Utf8ToUtf16("a\xFF"
                          "b\xE4\xBD"
                          "c\xE8",
                          invalid),
              u"a\uFFFDb\uFFFD\uFFFDc\uFFFD");
    EXPECT_EQ(invalid, 4u);
}
