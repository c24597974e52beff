#pragma once
// Entries of varying length (a text, a row of values) kept back to back in
// blocks of kEntries, each block keeping where every 16th of its entries
// begins, so that an entry is found by skipping at most 15 others; and a
// list of such blocks, which are built one entry at a time or apart (on
// threads of their own) and then appended whole.
#include <cstddef>
#include <stdexcept>
#include <utility>
#include <vector>

#include "data/TByteBuffer.h"

class TEntryBlock {
public:
    static constexpr std::size_t kEntries = 4096;

    std::size_t Size() const { return count; }
    bool Full() const { return count == kEntries; }
    // Room for entries of about `bytes` bytes in all.
    void Reserve(std::size_t bytes) { buffer.Reserve(bytes); }
    // Gives back the room reserved beyond the entries.
    void ShrinkToFit();
    // The memory it takes, bookkeeping included.
    std::size_t Bytes() const;

protected:
    // Starts entry Size(); its bytes are then added to the buffer returned,
    // as are those of later pieces of the same entry (Buffer()).
    TByteBuffer& BeginEntry();
    TByteBuffer& Buffer() { return buffer; }

    // Where entry k begins; skip(at) gives where the entry that begins at
    // `at` ends.
    template<class TSkip>
    const char* Find(std::size_t k, TSkip skip) const
    {
        const char* at = buffer.Data() + marks[k / kMarkEvery];
        for (std::size_t n = k % kMarkEvery; n > 0; --n)
            at = skip(at);
        return at;
    }

private:
    static constexpr std::size_t kMarkEvery = 16;

    TByteBuffer buffer;
    std::vector<std::size_t> marks;  // where entry 16 m begins
    std::size_t count = 0;
};

// TBlock: a TEntryBlock with the entries of its kind.
template<class TBlock>
class TBlockList {
public:
    std::size_t Size() const { return count; }

    // Appends a block built apart; every block before it must be full.
    void AppendBlock(TBlock block)
    {
        if (!blocks.empty() && !blocks.back().Full())
            throw std::logic_error("AppendBlock after a block that is not full");
        count += block.Size();
        blocks.push_back(std::move(block));
    }

    // The block that takes the next entry: the last one, or a new one
    // after a full one. Added() follows once the entry is in.
    TBlock& Open()
    {
        if (blocks.empty() || blocks.back().Full())
            blocks.emplace_back();
        return blocks.back();
    }
    void Added()
    {
        ++count;
        if (blocks.back().Full())
            blocks.back().ShrinkToFit();  // growth may have left it nearly twice as large
    }

    // The block that holds entry k, and k's place in it.
    const TBlock& BlockOf(std::size_t k) const { return blocks[k / TEntryBlock::kEntries]; }
    static std::size_t PlaceInBlock(std::size_t k) { return k % TEntryBlock::kEntries; }

    std::size_t Bytes() const
    {
        std::size_t bytes = sizeof(TBlockList) + (blocks.capacity() - blocks.size()) * sizeof(TBlock);
        for (const TBlock& block : blocks)
            bytes += block.Bytes();
        return bytes;
    }

private:
    std::vector<TBlock> blocks;
    std::size_t count = 0;
};
