#include "data/BuildDataSet.h"

#include "data/EDataSetTooLarge.h"
#include "read/AnsiCodePage.h"
#include "read/TextEncoding.h"
#include "run/TParallelRunner.h"
#include "sys/MemoryEstimate.h"
#include "text/NumberText.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// A table needs this many rows a thread to be worth another thread.
constexpr std::uint32_t kMinRowsPerThread = 8192;
// More threads than this gain nothing on a desktop.
constexpr unsigned kMaxThreads = 8;
// Rows built together, by one thread: a block of the names and the values.
constexpr std::uint32_t kRowsPerBlock = TValueTable::kBlockRows;
static_assert(TTextList::kBlockTexts == TValueTable::kBlockRows);
static_assert(kRowsPerBlock % 64 == 0, "a block's missing cells fill words of their own");

// Calls cell(view) for each stored cell of a row, in column order, straight
// from the table: a short row has fewer cells than the table has columns.
template<class TCell>
void ForEachCell(std::string_view rowText, TCell cell)
{
    const char* at = rowText.data();
    const char* const end = at + rowText.size();
    while (at != end) {
        const std::size_t length = std::strlen(at);
        cell(std::string_view(at, length));
        at += length + 1;
    }
}

// What a list of texts takes, from the stored cells of its row (each with
// its terminator), a little more rather than less: the texts' bytes, a
// length byte for each terminator and a share of a place.
std::uint64_t TextListBytes(std::uint64_t rowBytes)
{
    return rowBytes / 2 * 3;
}

TTextList::TEncoding TextEncodingOf(const TCsv& csv)
{
    return csv.CellsAreUtf8() ? TTextList::TEncoding::Utf8 : TTextList::TEncoding::Cp932;
}

// Item cells that count as 0 without being a 0, of some run of rows.
struct TCellCounts {
    std::uint64_t empty = 0;
    TCellPlace firstEmpty;
    std::uint64_t notNumber = 0;
    TCellPlace firstNotNumber;

    // Rows and columns from 0.
    void Empty(std::uint32_t row, std::size_t col)
    {
        if (empty++ == 0)
            firstEmpty = {row + 1, static_cast<std::uint32_t>(col) + 1};
    }
    void NotNumber(std::uint32_t row, std::size_t col)
    {
        if (notNumber++ == 0)
            firstNotNumber = {row + 1, static_cast<std::uint32_t>(col) + 1};
    }
    // `later` counts rows after all of these.
    void Add(const TCellCounts& later)
    {
        if (empty == 0)
            firstEmpty = later.firstEmpty;
        if (notNumber == 0)
            firstNotNumber = later.firstNotNumber;
        empty += later.empty;
        notNumber += later.notNumber;
    }
};

// The persons of a run of rows, built by one thread.
struct TPersonBlock {
    TTextList::TBlock names;
    TValueTable::TBlock values;
    TCellCounts counts;

    std::uint64_t Bytes() const { return names.Bytes() + values.Bytes(); }
};

// Reads the persons of rows [first, last) into `block`, marking in `missing`
// the item cells that hold no answer. A row's values go to the block a
// segment at a time, so that no row is ever held whole besides.
void BuildPersons(const TCsv& csv, TNumberFormat format, std::uint32_t first, std::uint32_t last,
                  std::size_t valueCount, TPersonBlock& block, TMissingCells& missing)
{
    const bool utf8 = csv.CellsAreUtf8();
    // UTF-8 bytes with a separator beyond ASCII are converted before they
    // are parsed; every other cell parses as its bytes are.
    const bool parseAsUtf16 = utf8 && format.DecimalSeparator() >= 0x80;
    std::vector<TValueTable::TReadValue> segment;
    segment.reserve(std::min(valueCount, TValueTable::kSegmentValues));
    // The values rarely take more bytes than their text.
    std::size_t textBytes = 0;
    for (std::uint32_t r = first; r < last; ++r)
        textBytes += csv.GetRowText(r).size();
    block.values.Reserve(textBytes);
    for (std::uint32_t r = first; r < last; ++r) {
        const std::string_view rowText = csv.GetRowText(r);
        if (rowText.empty())
            block.names.Append(std::string_view());
        // A row's count goes before its values: a row of one segment tells it
        // at its end, a longer one counts its cells when its first segment
        // is full.
        segment.clear();
        bool begun = false;
        std::size_t column = 0;
        ForEachCell(rowText, [&](std::string_view cell) {
            if (column == 0) {
                block.names.Append(cell);
                ++column;
                return;
            }
            TValueTable::TReadValue& read = segment.emplace_back();
            bool number = false;
            if (parseAsUtf16) {
                std::uint64_t invalid = 0;  // the reader has left out every byte of no character
                number = TryStrToFloat(Utf8ToUtf16(cell, invalid), read.Value, format);
            } else if (ReadPlainDecimal(cell, format, read.Decimal)) {
                read.HasDecimal = true;
                number = true;
            } else {
                number = TryStrToFloat(cell, read.Value, format);
            }
            if (!number) {
                read.HasDecimal = true;  // 0, the plainest decimal
                read.Decimal = TPlainDecimal();
                missing.Mark(r - 1, column - 1);
                if (cell.empty())
                    block.counts.Empty(r, column);
                else
                    block.counts.NotNumber(r, column);
            }
            if (segment.size() == TValueTable::kSegmentValues) {
                if (!begun) {
                    const char* const rest = cell.data() + cell.size();
                    const char* const end = rowText.data() + rowText.size();
                    block.values.BeginRow(column + static_cast<std::size_t>(std::count(rest, end, '\0')) - 1);
                    begun = true;
                }
                block.values.AppendSegment(segment.data(), segment.size());
                segment.clear();
            }
            ++column;
        });
        if (!begun)
            block.values.BeginRow(segment.size());
        if (!segment.empty())
            block.values.AppendSegment(segment.data(), segment.size());
        // The cells a short row lacks: told of as a short row.
        missing.MarkFrom(r - 1, column > 0 ? column - 1 : 0);
    }
    block.names.ShrinkToFit();
    block.values.ShrinkToFit();
}

// The persons cut into blocks of consecutive rows that threads take one at a
// time, so that a thread slowed down by other programs holds up no other.
// The calling thread takes blocks too, and between two of its blocks
// appends every finished block that is next in row order to the lists.
// Once blocks have been appended it tells, from what they took, whether the
// whole will fit.
class TBlockBuild {
public:
    TBlockBuild(const TCsv& csv, TNumberFormat format, std::size_t valueCount, TTextList& names, TValueTable& values,
                TMissingCells& missing, std::uint64_t bytesBefore, std::optional<std::uint64_t> available)
        : csv(csv),
          format(format),
          valueCount(valueCount),
          names(names),
          values(values),
          missing(missing),
          personCount(csv.GetRowCount() - 1),
          blockCount((personCount + kRowsPerBlock - 1) / kRowsPerBlock),
          blocks(blockCount),
          finished(std::make_unique<std::atomic<bool>[]>(blockCount)),
          bytesBefore(bytesBefore),
          available(available)
    {
    }

    // On `threadCount` threads, the calling thread among them.
    void Run(unsigned threadCount)
    {
        TRunOptions options;
        options.Threads = threadCount;
        options.ProgressInterval = std::chrono::milliseconds(0);
        options.Progress = [this] { AppendFinished(); };
        TParallelRunner(
            blockCount,
            [this](TParallelRunner::TPiece& piece) {
                const auto b = static_cast<std::uint32_t>(piece.Index());
                BuildPersons(csv, format, First(b), Last(b), valueCount, blocks[b], missing);
                finished[b].store(true, std::memory_order_release);
            },
            std::move(options))
            .Run();
        AppendFinished();
    }

    const TCellCounts& Counts() const { return counts; }

private:
    std::uint32_t First(std::uint32_t block) const { return 1 + block * kRowsPerBlock; }
    std::uint32_t Last(std::uint32_t block) const { return 1 + std::min(personCount, (block + 1) * kRowsPerBlock); }

    // On the calling thread only.
    void AppendFinished()
    {
        for (; appended < blockCount && finished[appended].load(std::memory_order_acquire); ++appended) {
            TPersonBlock& block = blocks[appended];
            builtBytes += block.Bytes();
            counts.Add(block.counts);
            names.AppendBlock(std::move(block.names));
            values.AppendBlock(std::move(block.values));
            block = TPersonBlock();
            CheckRoom();
        }
    }

    // Throws EDataSetTooLarge when the rows built so far, taken as a
    // measure of those to come, show that the whole will not fit.
    void CheckRoom() const
    {
        if (!available)
            return;
        const std::uint64_t rowsBuilt = Last(appended) - 1;
        const std::uint64_t rowsLeft = personCount - rowsBuilt;
        const std::uint64_t needed = bytesBefore + builtBytes + builtBytes / rowsBuilt * rowsLeft;
        if (needed > *available)
            throw EDataSetTooLarge(needed, *available);
    }

    const TCsv& csv;
    const TNumberFormat format;
    const std::size_t valueCount;
    TTextList& names;
    TValueTable& values;
    TMissingCells& missing;
    const std::uint32_t personCount;
    const std::uint32_t blockCount;
    std::vector<TPersonBlock> blocks;
    std::unique_ptr<std::atomic<bool>[]> finished;
    const std::uint64_t bytesBefore;
    const std::optional<std::uint64_t> available;
    std::uint32_t appended = 0;
    std::uint64_t builtBytes = 0;
    TCellCounts counts;
};

// Threads to build with, the calling one among them.
unsigned ThreadCount(std::uint32_t personCount)
{
    const unsigned cores = std::min(TParallelRunner::ThreadsFor(0), kMaxThreads);
    return std::clamp(personCount / kMinRowsPerThread, 1u, cores);
}

}  // namespace

bool BuildDataSet(const TCsv& csv, TNumberFormat format, TDataSet& dataSet, TReadAccount* account)
{
    dataSet = TDataSet();  // the earlier data set goes first: its memory may be needed
    if (account != nullptr)
        *account = csv.GetAccount();
    const std::uint32_t rowCount = csv.GetRowCount();
    if (rowCount == 0)
        return false;
    const std::uint32_t personCount = rowCount - 1;
    const std::size_t valueCount = csv.GetColCount() > 0 ? csv.GetColCount() - 1 : 0;

    // What is known before a row is read: the column names, a place and a
    // length byte for each person's label, a byte of form and count for
    // each row, and a bit for each item cell.
    const std::optional<std::uint64_t> available = AvailableMemoryBytes();
    const std::uint64_t missingBytes = (std::uint64_t{personCount} * valueCount + 63) / 64 * 8;
    if (available) {
        const std::uint64_t known =
            TextListBytes(csv.GetRowText(0).size()) + std::uint64_t{personCount} * 4 + missingBytes;
        if (known > *available)
            throw EDataSetTooLarge(known, *available);
    }

    TTextList headers(TextEncodingOf(csv));
    ForEachCell(csv.GetRowText(0), [&](std::string_view cell) { headers.Append(cell); });
    while (headers.Size() < csv.GetColCount())
        headers.Append(std::string_view());

    TTextList names(TextEncodingOf(csv));
    TValueTable values(valueCount);
    TMissingCells missing(personCount, valueCount);
    TBlockBuild build(csv, format, valueCount, names, values, missing, headers.Bytes() + missingBytes, available);
    build.Run(ThreadCount(personCount));
    dataSet = TDataSet(std::move(headers), std::move(names), std::move(values), std::move(missing));
    if (account != nullptr) {
        const TCellCounts& counts = build.Counts();
        account->Persons = personCount;
        account->Items = valueCount;
        account->EmptyCells = counts.empty;
        account->FirstEmptyCell = counts.firstEmpty;
        account->NotNumberCells = counts.notNumber;
        account->FirstNotNumberCell = counts.firstNotNumber;
    }
    return true;
}
