#include "read/AnsiCodePage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// 日本テスト, half-width ｱ, circled ①, 髙 (an IBM extension), full-width comma.
const std::string kJapaneseBytes = "\x93\xfa\x96\x7b\x83\x65\x83\x58\x83\x67\xb1\x87\x40\xfb\xfc\x81\x43";
const std::u16string kJapaneseText = u"\u65e5\u672c\u30c6\u30b9\u30c8\uff71\u2460\u9ad9\uff0c";

TEST(AnsiCodePage, ConvertsJapaneseTextBothWays)
{
    EXPECT_EQ(AnsiToUtf16(kJapaneseBytes), kJapaneseText);
    EXPECT_EQ(Utf16ToAnsi(kJapaneseText), kJapaneseBytes);
    // ASCII around the double-byte characters, with trail bytes in the ASCII range (0x65, 0x58, 0x67, 0x40).
    EXPECT_EQ(AnsiToUtf16("name,\x83\x65\x83\x58\x83\x67@x\n"), u"name,\u30c6\u30b9\u30c8@x\n");
    EXPECT_EQ(Utf16ToAnsi(u"name,\u30c6\u30b9\u30c8@x\n"), "name,\x83\x65\x83\x58\x83\x67@x\n");
}

TEST(AnsiCodePage, AsciiPassesUnchanged)
{
    std::string bytes;
    std::u16string text;
    for (int c = 0; c < 0x80; ++c) {
        bytes += static_cast<char>(c);
        text += static_cast<char16_t>(c);
    }
    EXPECT_EQ(AnsiToUtf16(bytes), text);  // 0x5C stays the backslash, 0x7E the tilde
    EXPECT_EQ(Utf16ToAnsi(text), bytes);
    EXPECT_EQ(AnsiToUtf16(""), u"");
    EXPECT_EQ(Utf16ToAnsi(u""), "");
}

TEST(AnsiCodePage, KeepsTheSystemTableForLookalikes)
{
    EXPECT_EQ(AnsiToUtf16("\x81\x60"), u"\uff5e");  // full-width tilde
    EXPECT_EQ(Utf16ToAnsi(u"\u301c\uff5e"), "\x81\x60\x81\x60");  // wave dash writes as 0x8160 too
    EXPECT_EQ(Utf16ToAnsi(u"\u00a5\u203e"), "\x5c\x7e");
}

TEST(AnsiCodePage, InvalidBytesBecomeReplacementCharacters)
{
    const struct {
        std::string bytes;
        std::u16string text;
    } cases[] = {
        {"\x80", u"\ufffd"},
        {"a\xa0"
         "b",
         u"a\ufffd"
         "b"},
        {"\xfd\xfe\xff", u"\ufffd\ufffd\ufffd"},
        {"x\x81", u"x\ufffd"},  // lead byte cut off by the end
        {"\x81 1", u"\ufffd 1"},  // lead byte without a trail byte
        {"\x93\xfa\x80\x93\xfa", u"\u65e5\ufffd\u65e5"},  // resumes after the bad byte
        // A lead and a trail byte whose code has no character are one
        // character: the next one is read intact.
        {"\x98\x8d\x93\xa1", u"\ufffd\u85e4"},
        {"\x85\x40\xb1", u"\ufffd\uff71"},
        {"\xfc\xfc"
         "a",
         u"\ufffd"
         "a"},
        {"\x81\x7f", u"\ufffd\u007f"},  // 0x7F is no trail byte
    };
    for (const auto& c : cases)
        EXPECT_EQ(AnsiToUtf16(c.bytes), c.text) << c.bytes;
}

TEST(AnsiCodePage, UnmappableCharactersBecomeQuestionMarks)
{
    const struct {
        std::u16string text;
        std::string bytes;
    } cases[] = {
        {u"caf\u00e9", "caf?"},
        {u"\u4e02\u65e5", "?\x93\xfa"},
        {u"a\U0001F600b", "a?b"},  // one mark for a surrogate pair
        {std::u16string{u'a', char16_t(0xD800), u'b'}, "a?b"},
        {std::u16string{u'\u65e5', char16_t(0xDC00)}, "\x93\xfa?"},
        {std::u16string{u'\u65e5', char16_t(0xD83D)}, "\x93\xfa?"},  // high surrogate at the end
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utf16ToAnsi(c.text), c.bytes);
}

// Every character the code page can express comes back unchanged after a
// trip to bytes; codes listed twice in the table write as one of their copies.
TEST(AnsiCodePage, EveryCharacterRoundTrips)
{
    std::u16string all;
    for (int c = 0; c < 0x100; ++c) {
        const std::u16string one = AnsiToUtf16(std::string(1, static_cast<char>(c)));
        ASSERT_EQ(one.size(), 1u);
        if (one[0] != u'\ufffd')
            all += one;
    }
    const std::size_t singleByte = all.size();
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (lead > 0x9F && lead < 0xE0)
            continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail == 0x7F)
                continue;
            const std::u16string one = AnsiToUtf16(std::string{static_cast<char>(lead), static_cast<char>(trail)});
            if (one.size() == 1 && one[0] != u'\ufffd')
                all += one;
        }
    }
    EXPECT_EQ(singleByte, 128u + 63u);  // ASCII and half-width katakana
    EXPECT_GT(all.size(), 7000u);
    const std::string bytes = Utf16ToAnsi(all);
    EXPECT_EQ(AnsiToUtf16(bytes), all);
    EXPECT_EQ(Utf16ToAnsi(AnsiToUtf16(bytes)), bytes);
}

}  // namespace
