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
#include <vector>

#include "data/TByteBuffer.h"

class TTextList {
public:
    static constexpr std::size_t kBlockTexts = 4096;

    // Up to kBlockTexts consecutive texts of a list, built apart (on a
    // thread of its own) and then appended whole.
    class TBlock {
    public:
        // The bytes, in the list's encoding, are kept as they are.
        void Append(std::string_view bytes);
        std::size_t Size() const { return count; }
        bool Full() const { return count == kBlockTexts; }
        std::string_view At(std::size_t k) const;
        // Room for texts of about `bytes` bytes in all.
        void Reserve(std::size_t bytes);
        // Gives back the room reserved beyond the texts.
        void ShrinkToFit();
        // The bytes it holds, bookkeeping included.
        std::size_t Bytes() const;

    private:
        TByteBuffer bytes;
        std::vector<std::size_t> marks;  // where text 16 m begins
        std::size_t count = 0;
    };

    // How the texts are held: well-formed UTF-8, or CP932 bytes.
    enum class TEncoding { Utf8, Cp932 };

    explicit TTextList(TEncoding encoding = TEncoding::Utf8) : encoding(encoding) {}
    // UTF-8 texts.
    TTextList(std::initializer_list<std::u16string_view> texts);

    TEncoding Encoding() const { return encoding; }
    // The bytes of a text in the list's encoding.
    void Append(std::string_view bytes);
    // A text of a UTF-8 list; throws std::logic_error for a CP932 list.
    void Append(std::u16string_view text);
    // Appends a block's texts; every block before it must be full.
    void AppendBlock(TBlock block);

    std::size_t Size() const { return count; }
    bool Empty() const { return count == 0; }
    // The bytes of text k, in the list's encoding.
    std::string_view Bytes(std::size_t k) const;
    std::u16string operator[](std::size_t k) const;
    std::size_t Bytes() const;

private:
    std::vector<TBlock> blocks;
    std::size_t count = 0;
    TEncoding encoding = TEncoding::Utf8;
};
