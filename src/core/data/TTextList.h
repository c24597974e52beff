#pragma once
// A long list of short texts, held compactly: each text as its bytes, UTF-8
// or CP932 as the file had them, behind its length, the list cut into
// blocks of kBlockTexts texts that keep where every 16th of their texts
// begins. A one-letter text costs about two and a half bytes, where a
// std::u16string alone takes 32, and a text never more than its cell did.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "data/TEntryBlocks.h"
#include "sys/WideBytes.h"

class TTextList {
public:
    static constexpr std::size_t kBlockTexts = TEntryBlock::kEntries;

    // Up to kBlockTexts consecutive texts of a list, built apart (on a
    // thread of its own) and then appended whole.
    class TBlock : public TEntryBlock {
    public:
        // The bytes, in the list's encoding, are kept as they are.
        void Append(std::string_view bytes);
        std::string_view At(std::size_t k) const;
    };

    // How the texts are held: well-formed UTF-8, or CP932 bytes.
    enum class TEncoding { Utf8, Cp932 };

    explicit TTextList(TEncoding encoding = TEncoding::Utf8) : encoding(encoding) { }
    // UTF-8 texts.
    TTextList(std::initializer_list<std::u16string_view> texts);

    TEncoding Encoding() const { return encoding; }
    // The bytes of a text in the list's encoding.
    void Append(std::string_view bytes);
    // A text of a UTF-8 list; throws std::logic_error for a CP932 list.
    void Append(std::u16string_view text);
    // Appends a block's texts; every block before it must be full.
    void AppendBlock(TBlock block) { blocks.AppendBlock(std::move(block)); }

    std::size_t Size() const { return blocks.Size(); }
    bool Empty() const { return Size() == 0; }
    // The bytes of text k, in the list's encoding.
    std::string_view Bytes(std::size_t k) const;
    std::u16string operator[](std::size_t k) const;
    std::size_t Bytes() const { return blocks.Bytes(); }

    // What a list takes of texts whose cells took `cellBytes` bytes (each
    // with its terminator), a little more rather than less: the texts'
    // bytes, a length byte for each and a share of a place.
    static std::uint64_t BytesForCells(std::uint64_t cellBytes) { return cellBytes / 2 * 3; }
    // The least a list of `count` texts takes: a length byte and a share
    // of a place each.
    static std::uint64_t LeastBytesFor(std::uint64_t count) { return SaturatedBytes(TWideBytes{count} * 2); }

private:
    TBlockList<TBlock> blocks;
    TEncoding encoding = TEncoding::Utf8;
};
