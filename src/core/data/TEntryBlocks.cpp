/*
 * Begins entries, marking where every 16th one starts so Find can skip from there, and trims or
 * measures a block.
 */
#include "data/TEntryBlocks.h"

#include <cassert>

TByteBuffer& TEntryBlock::BeginEntry()
{
    assert(count < kEntries);
    // Entries 0, 16, 32 and so on each record their offset, so a full block needs 256 marks and
    // one reserve covers them.
    if (count % kMarkEvery == 0) {
        if (marks.empty())
            marks.reserve(kEntries / kMarkEvery);
        marks.push_back(buffer.Size());
    }
    ++count;
    return buffer;
}

void TEntryBlock::ShrinkToFit()
{
    buffer.ShrinkToFit();
    marks.shrink_to_fit();
}

std::size_t TEntryBlock::Bytes() const
{
    return sizeof(TEntryBlock) + buffer.Capacity() + marks.capacity() * sizeof(std::size_t);
}
