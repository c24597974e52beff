#include "data/TTextList.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Texts of every length (empty, one letter, past the one-byte length,
// Japanese) across blocks and between the kept places come back as they
// went in, as UTF-8 and as UTF-16.
TEST(TTextListTest, TextsComeBackAsTheyWentIn)
{
    const std::vector<std::u16string> samples = {
        u"", u"a", u"佐藤", std::u16string(130, u'x'), u"ﾔﾏﾀﾞ", std::u16string(2000, u'漢')};
    TTextList list;
    std::vector<std::u16string> expected;
    for (std::size_t k = 0; k < 2 * TTextList::kBlockTexts + 37; ++k) {
        std::u16string text = samples[k % samples.size()];
        if (k % 3 == 0) {
            const std::string n = std::to_string(k);
            text.append(n.begin(), n.end());
        }
        list.Append(std::u16string_view(text));
        expected.push_back(text);
    }
    ASSERT_EQ(list.Size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        if (list[k] != expected[k]) {
            ADD_FAILURE() << "text " << k;
            break;
        }
    }
    EXPECT_EQ(list.Bytes(2), "\xE4\xBD\x90\xE8\x97\xA4");  // 佐藤
}

TEST(TTextListTest, BlocksBuiltApartJoinInOrder)
{
    TTextList list;
    TTextList::TBlock full;
    for (std::size_t k = 0; k < TTextList::kBlockTexts; ++k)
        full.Append(std::to_string(k));
    TTextList::TBlock last;
    last.Append("end");
    list.AppendBlock(std::move(full));
    list.AppendBlock(std::move(last));
    EXPECT_EQ(list.Size(), TTextList::kBlockTexts + 1);
    EXPECT_EQ(list.Bytes(4095), "4095");
    EXPECT_EQ(list[4096], u"end");

    TTextList::TBlock more;
    more.Append("x");
    EXPECT_THROW(list.AppendBlock(std::move(more)), std::logic_error) << "only after full blocks";
}

// CP932 texts are kept as the file had them and read as UTF-16; UTF-16
// text goes only into a UTF-8 list.
TEST(TTextListTest, Cp932TextsKeepTheirBytes)
{
    TTextList list(TTextList::TEncoding::Cp932);
    list.Append(std::string_view("\x8d\xb2\x93\xa1"));  // 佐藤
    list.Append(std::string_view("\xd4\xcf\xc0\xde"));  // ﾔﾏﾀﾞ: a byte each
    EXPECT_EQ(list.Bytes(1), "\xd4\xcf\xc0\xde");
    EXPECT_EQ(list[0], u"佐藤");
    EXPECT_EQ(list[1], u"ﾔﾏﾀﾞ");
    EXPECT_THROW(list.Append(std::u16string_view(u"x")), std::logic_error);
}

// A one-letter column name takes about two and a half bytes.
TEST(TTextListTest, ShortTextsTakeLittleMore)
{
    TTextList list;
    for (int k = 0; k < 1'000'000; ++k)
        list.Append(std::string_view("a"));
    EXPECT_LT(list.Bytes(), 2'600'000u);
}

}  // namespace
