#include "data/TTextList.h"

#include "data/AnsiCodePage.h"
#include "data/TextEncoding.h"

#include <cassert>
#include <stdexcept>
#include <utility>

namespace {

constexpr std::size_t kMarkEvery = 16;

}  // namespace

void TTextList::TBlock::Append(std::string_view text)
{
    assert(count < kBlockTexts);
    if (count % kMarkEvery == 0)
        marks.push_back(bytes.Size());
    bytes.PushCount(text.size());
    bytes.Append(text.data(), text.size());
    ++count;
}

std::string_view TTextList::TBlock::At(std::size_t k) const
{
    const char* at = bytes.Data() + marks[k / kMarkEvery];
    for (std::size_t skip = k % kMarkEvery; skip > 0; --skip) {
        const std::size_t length = ReadCount(at);
        at += length;
    }
    const std::size_t length = ReadCount(at);
    return std::string_view(at, length);
}

void TTextList::TBlock::Reserve(std::size_t size)
{
    bytes.Reserve(size);
    marks.reserve(kBlockTexts / kMarkEvery);
}

void TTextList::TBlock::ShrinkToFit()
{
    bytes.ShrinkToFit();
    marks.shrink_to_fit();
}

std::size_t TTextList::TBlock::Bytes() const
{
    return sizeof(TBlock) + bytes.Capacity() + marks.capacity() * sizeof(std::size_t);
}

TTextList::TTextList(std::initializer_list<std::u16string_view> texts)
{
    for (const std::u16string_view text : texts)
        Append(text);
}

void TTextList::Append(std::string_view bytes)
{
    if (blocks.empty() || blocks.back().Full()) {
        // A full block tells how much the next one will take.
        const std::size_t guess = blocks.empty() ? 0 : blocks.back().Bytes();
        blocks.emplace_back().Reserve(guess);
    }
    blocks.back().Append(bytes);
    if (blocks.back().Full())
        blocks.back().ShrinkToFit();  // growth may have left it nearly twice as large
    ++count;
}

void TTextList::Append(std::u16string_view text)
{
    if (encoding != TEncoding::Utf8)
        throw std::logic_error("TTextList::Append of UTF-16 text to a CP932 list");
    Append(std::string_view(ToUtf8(text)));
}

void TTextList::AppendBlock(TBlock block)
{
    if (!blocks.empty() && !blocks.back().Full())
        throw std::logic_error("TTextList::AppendBlock after a block that is not full");
    count += block.Size();
    blocks.push_back(std::move(block));
}

std::string_view TTextList::Bytes(std::size_t k) const
{
    return blocks[k / kBlockTexts].At(k % kBlockTexts);
}

std::u16string TTextList::operator[](std::size_t k) const
{
    if (encoding == TEncoding::Cp932)
        return AnsiToUtf16(Bytes(k));
    std::uint64_t invalid = 0;  // the texts are well-formed
    return Utf8ToUtf16(Bytes(k), invalid);
}

std::size_t TTextList::Bytes() const
{
    std::size_t bytes = sizeof(TTextList) + (blocks.capacity() - blocks.size()) * sizeof(TBlock);
    for (const TBlock& block : blocks)
        bytes += block.Bytes();
    return bytes;
}
