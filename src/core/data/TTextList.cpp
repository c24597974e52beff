/*
 * Stores each text as its length count followed by its bytes, one block entry per text. A lookup
 * goes to the block holding index k and skips forward from the nearest 16th mark by reading
 * lengths. operator[] converts from the list's encoding to UTF-16.
 */
#include "data/TTextList.h"

#include "read/AnsiCodePage.h"
#include "read/TextEncoding.h"

#include <stdexcept>

void TTextList::TBlock::Append(std::string_view text)
{
    TByteBuffer& bytes = BeginEntry();
    bytes.PushCount(text.size());
    bytes.Append(text.data(), text.size());
}

std::string_view TTextList::TBlock::At(std::size_t k) const
{
    // ReadCount moves the pointer past the count, so text + length is where the next entry begins.
    const char* at = Find(k, [](const char* text) {
        const std::size_t length = ReadCount(text);
        return text + length;
    });
    const std::size_t length = ReadCount(at);
    return std::string_view(at, length);
}

TTextList::TTextList(std::initializer_list<std::u16string_view> texts)
{
    for (const std::u16string_view text : texts)
        Append(text);
}

void TTextList::Append(std::string_view bytes)
{
    blocks.Open().Append(bytes);
    blocks.Added();
}

void TTextList::Append(std::u16string_view text)
{
    // A CP932 list holds bytes in that code page, so appending UTF-8 would mix encodings.
    if (encoding != TEncoding::Utf8)
        throw std::logic_error("TTextList::Append of UTF-16 text to a CP932 list");
    Append(std::string_view(ToUtf8(text)));
}

std::string_view TTextList::Bytes(std::size_t k) const
{
    return blocks.BlockOf(k).At(blocks.PlaceInBlock(k));
}

std::u16string TTextList::operator[](std::size_t k) const
{
    if (encoding == TEncoding::Cp932)
        return AnsiToUtf16(Bytes(k));
    std::uint64_t invalid = 0;  // the texts are well-formed
    return Utf8ToUtf16(Bytes(k), invalid);
}
