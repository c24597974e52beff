#pragma once
// The item values of every person, row by row, held compactly. A row keeps
// only the values its line has (a short row fewer than the table has
// items; the others read 0), in the narrowest of these forms that gives
// every one of them back bit for bit:
//   - all +0: nothing a value;
//   - whole numbers or decimals of at most 19 places, as signed integers of
//     1, 2, 4 or 8 bytes over one power of ten for the row (answers 1-5 take
//     one byte a value, 812345.6789 eight), read back as DecimalValue reads
//     the text;
//   - any other value as its 10 bytes of long double.
// A long row is held in segments of kSegmentValues values, each in its own
// form, so that a row is appended as it is read without a copy of it. The
// rows are cut into blocks of kBlockRows (see TEntryBlocks).
#include <cstddef>
#include <cstdint>
#include <utility>

#include "data/TEntryBlocks.h"
#include "sys/WideBytes.h"
#include "text/NumberText.h"

class TValueTable {
public:
    static constexpr std::size_t kBlockRows = TEntryBlock::kEntries;
    static constexpr std::size_t kSegmentValues = 4096;

    // A value as it was read: a plain decimal text's parts (its value being
    // DecimalValue of them, worked out only where it is needed), or the
    // value of any other text.
    struct TReadValue {
        long double Value = 0;  // without HasDecimal
        bool HasDecimal = false;
        TPlainDecimal Decimal;
        long double Get() const { return HasDecimal ? DecimalValue(Decimal) : Value; }
    };

    // Up to kBlockRows consecutive rows, built apart (on a thread of its
    // own) and then appended whole.
    class TBlock : public TEntryBlock {
    public:
        // Appends a row of `count` values.
        void Append(const TReadValue* values, std::size_t count);
        // The same piece by piece: a row of `count` values, then its
        // segments in order, each of kSegmentValues values but the last.
        void BeginRow(std::size_t count);
        void AppendSegment(const TReadValue* values, std::size_t count);
        // The values of row k into out[0, width): what the row lacks, 0.
        void Read(std::size_t k, long double* out, std::size_t width) const;
        long double Value(std::size_t k, std::size_t item) const;

    private:
        struct TRowReader;
        const char* RowAt(std::size_t k) const;
    };

    TValueTable() = default;
    explicit TValueTable(std::size_t width) : width(width) { }

    // Values per row, the short rows' missing ones included.
    std::size_t Width() const { return width; }
    std::size_t Rows() const { return blocks.Size(); }

    // Appends a block's rows; every block before it must be full.
    void AppendBlock(TBlock block) { blocks.AppendBlock(std::move(block)); }
    void Append(const TReadValue* values, std::size_t count);

    // 0 outside what the row holds.
    long double Value(std::size_t row, std::size_t item) const;
    // The first `count` (at most Width()) values of a row into `out`.
    void Read(std::size_t row, long double* out, std::size_t count) const;
    std::size_t Bytes() const { return blocks.Bytes(); }
    // The least a table of `rows` rows takes: a byte of form and of count
    // a row.
    static std::uint64_t LeastBytesFor(std::uint64_t rows) { return SaturatedBytes(TWideBytes{rows} * 2); }

private:
    TBlockList<TBlock> blocks;
    std::size_t width = 0;
};
