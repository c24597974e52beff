#include "data/BuildDataSet.h"

#include "data/AnsiCodePage.h"
#include "data/EDataSetTooLarge.h"
#include "data/NumberText.h"
#include "data/TextEncoding.h"
#include "sys/HugePages.h"
#include "sys/MemoryEstimate.h"
#include "sys/THeapGrowth.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <exception>
#include <iterator>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace {

using TValueList = std::vector<long double>;

// A table needs this many rows a thread to be worth another thread.
constexpr std::uint32_t kMinRowsPerThread = 8192;
// More threads than this gain nothing on a desktop.
constexpr unsigned kMaxThreads = 8;

// Value lists of fewer bytes than this in all are taken the ordinary way.
constexpr std::size_t kMinHugeBytes = 16 * kHugePageSize;

// Calls cell(view) for each stored cell of a row, in column order, straight
// from the table: a short row has fewer cells than the table has columns.
template <class TCell>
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

// The text of a cell, in the encoding the table's cells are in.
std::u16string CellText(std::string_view cell, bool utf8)
{
    if (!utf8)
        return AnsiToUtf16(cell);
    std::uint64_t invalid = 0;  // the reader has left out every byte of no character
    return Utf8ToUtf16(cell, invalid);
}

// The value of an item cell from its bytes as they are: CP932 bytes, which
// the parser converts itself where it needs to, and UTF-8 bytes with an
// ASCII separator, where every byte from 0x80 up stands for a character
// outside the number grammar.
struct TParseBytes {
    static bool Parse(std::string_view cell, long double& value, TNumberFormat format)
    {
        return TryStrToFloat(cell, value, format);
    }
};

// UTF-8 bytes with a separator beyond ASCII: converted first.
struct TParseUtf8 {
    static bool Parse(std::string_view cell, long double& value, TNumberFormat format)
    {
        return TryStrToFloat(CellText(cell, true), value, format);
    }
};

// Heap blocks carry a header and are rounded up to 16 bytes.
constexpr std::uint64_t HeapBlock(std::uint64_t bytes)
{
    return (bytes + 8 + 15) / 16 * 16;
}

// What a text of `bytes` CP932 or UTF-8 bytes takes besides its
// std::u16string: nothing while it fits the string's own room, a heap block
// otherwise. A byte never gives more than one UTF-16 unit.
std::uint64_t TextHeapBytes(std::size_t bytes)
{
    constexpr std::size_t kInPlaceUnits = 15 / sizeof(char16_t);
    return bytes <= kInPlaceUnits ? 0 : HeapBlock((bytes + 1) * sizeof(char16_t));
}

// The memory that the lists take while they are built, a little more rather
// than less: texts judged by their bytes, values by the column count.
std::uint64_t DataSetBytes(const TCsv& csv)
{
    const std::uint64_t columns = csv.GetColCount();
    std::uint64_t bytes = columns * sizeof(std::u16string);
    ForEachCell(csv.GetRowText(0), [&bytes](std::string_view cell) { bytes += TextHeapBytes(cell.size()); });

    // A person's value list, its place in the list of lists, and the person
    // both in its block and in the output.
    const std::uint64_t values = columns > 0 ? columns - 1 : 0;
    const std::uint64_t perPerson = (values > 0 ? HeapBlock(values * sizeof(long double)) : 0)
                                    + sizeof(TValueList) + 2 * sizeof(TPerson);
    for (std::uint32_t r = 1; r < csv.GetRowCount(); ++r) {
        const std::string_view row = csv.GetRowText(r);
        bytes += perPerson + TextHeapBytes(row.empty() ? 0 : std::strlen(row.data()));
    }
    return bytes;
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

// Appends the persons of rows [first, last) to `persons`, in row order,
// taking the value list of row r from lists[r - 1], which has room for
// `valueCount` values, and counts the item cells that are empty or no number;
// `missing`, when given, gets them and the cells a short row lacks marked.
template <class TParse>
void BuildPersons(const TCsv& csv, TNumberFormat format, std::uint32_t first, std::uint32_t last,
                  std::size_t valueCount, std::vector<TValueList>& lists, TPersonList& persons,
                  TCellCounts& counts, TMissingCells* missing)
{
    const bool utf8 = csv.CellsAreUtf8();
    for (std::uint32_t r = first; r < last; ++r) {
        TValueList& values = lists[r - 1];
        std::u16string name;
        std::size_t column = 0;
        ForEachCell(csv.GetRowText(r), [&](std::string_view cell) {
            // The bytes parse as they are; only text that is not ASCII is
            // converted first, and the result is the same either way.
            if (column != 0) {
                long double value = 0;
                if (!TParse::Parse(cell, value, format)) {
                    value = 0;
                    if (missing != nullptr)
                        missing->Mark(r - 1, column - 1);
                    if (cell.empty())
                        counts.Empty(r, column);
                    else
                        counts.NotNumber(r, column);
                }
                values.push_back(value);
            } else {
                name = CellText(cell, utf8);
            }
            ++column;
        });
        if (missing != nullptr) {
            for (std::size_t k = values.size(); k < valueCount; ++k)
                missing->Mark(r - 1, k);
        }
        values.resize(valueCount);  // the cells a short row lacks: told of as a short row
        persons.emplace_back(std::move(name), std::move(values));
    }
}

// The same for UTF-8 cells with a separator beyond ASCII, kept apart from
// the common case.
[[gnu::noinline]] void BuildPersonsParsingUtf16(const TCsv& csv, TNumberFormat format, std::uint32_t first,
                                                std::uint32_t last, std::size_t valueCount,
                                                std::vector<TValueList>& lists, TPersonList& persons,
                                                TCellCounts& counts, TMissingCells* missing)
{
    BuildPersons<TParseUtf8>(csv, format, first, last, valueCount, lists, persons, counts, missing);
}

// The persons cut into blocks of consecutive rows that threads take one at a
// time, so that a thread slowed down by other programs holds up no other.
//
// The calling thread first takes the value lists of all persons, block after
// block, so that they lie in row order in one stretch of its heap; the other
// threads build each block as soon as its lists are there. Then the calling
// thread takes blocks too, and between two of its blocks moves every
// finished block that is next in row order to the output and frees it: the
// list comes out as a single pass gives it, and is held twice only for the
// blocks finished ahead of their turn.
class TBlockBuild {
public:
    TBlockBuild(const TCsv& csv, TNumberFormat format, TPersonList& persons, TMissingCells* missing)
        : csv(csv), format(format), persons(persons), missing(missing), personCount(csv.GetRowCount() - 1),
          valueCount(csv.GetColCount() > 0 ? csv.GetColCount() - 1 : 0),
          blockCount((personCount + kRowsPerBlock - 1) / kRowsPerBlock), blocks(blockCount),
          blockCounts(blockCount), finished(std::make_unique<std::atomic<bool>[]>(blockCount))
    {
        lists.reserve(personCount);
        AdviseHugePages(lists);
        lists.resize(personCount);
    }

    void Run(unsigned threadCount)
    {
        std::exception_ptr failure;
        {
            std::vector<std::exception_ptr> failures(threadCount);
            std::vector<std::jthread> threads;
            try {
                threads.reserve(threadCount);
                for (unsigned t = 0; t < threadCount; ++t) {
                    threads.emplace_back([this, &failures, t] {
                        try {
                            Work(false);
                        } catch (...) {
                            failures[t] = std::current_exception();
                            Stop();
                        }
                    });
                }
                AllocateLists();
                Work(true);
            } catch (...) {
                Stop();
                failure = std::current_exception();
            }
            for (std::jthread& thread : threads)
                thread.join();
            for (std::exception_ptr& f : failures) {
                if (!failure)
                    failure = f;
            }
        }
        if (failure)
            std::rethrow_exception(failure);
        MoveFinished();
    }

    TCellCounts Counts() const
    {
        TCellCounts all;
        for (const TCellCounts& block : blockCounts)
            all.Add(block);
        return all;
    }

private:
    static constexpr std::uint32_t kRowsPerBlock = 4096;

    std::uint32_t First(std::uint32_t block) const { return 1 + block * kRowsPerBlock; }
    std::uint32_t Last(std::uint32_t block) const { return 1 + std::min(personCount, (block + 1) * kRowsPerBlock); }

    void AllocateLists()
    {
        if (valueCount > 0) {
            // The heap's own bookkeeping takes up to 16 bytes a list, and the
            // names that this thread makes later come from the same stretch.
            constexpr std::size_t kOverheadPerPerson = 16 + 64;
            const std::size_t bytes = std::size_t{personCount} * (valueCount * sizeof(long double) + kOverheadPerPerson);
            THeapGrowth growth(bytes >= kMinHugeBytes ? bytes : 0);
            for (std::uint32_t b = 0; b < blockCount && !stop; ++b) {
                for (std::uint32_t r = First(b); r < Last(b); ++r) {
                    TValueList& values = lists[r - 1];
                    values.reserve(valueCount);
                    growth.After(values.data() + valueCount);
                    if (valueCount * sizeof(long double) >= 2 * kHugePageSize)
                        AdviseHugePages(values);  // a list of its own mapping
                }
                Publish(b + 1);
            }
        }
        Publish(blockCount);
    }

    void Publish(std::uint32_t blocksWithLists)
    {
        allocated.store(blocksWithLists, std::memory_order_release);
        allocated.notify_all();
    }

    void Stop()
    {
        stop = true;
        Publish(blockCount);  // no thread waits for lists any more
    }

    void Work(bool moves)
    {
        for (std::uint32_t b; !stop && (b = nextBlock.fetch_add(1)) < blockCount;) {
            for (std::uint32_t ready; (ready = allocated.load(std::memory_order_acquire)) <= b;)
                allocated.wait(ready, std::memory_order_acquire);
            if (stop)
                return;
            blocks[b].reserve(Last(b) - First(b));
            if (csv.CellsAreUtf8() && format.DecimalSeparator() >= 0x80)
                BuildPersonsParsingUtf16(csv, format, First(b), Last(b), valueCount, lists, blocks[b],
                                         blockCounts[b], missing);
            else
                BuildPersons<TParseBytes>(csv, format, First(b), Last(b), valueCount, lists, blocks[b],
                                          blockCounts[b], missing);
            finished[b].store(true, std::memory_order_release);
            if (moves)
                MoveFinished();
        }
    }

    // On the calling thread only.
    void MoveFinished()
    {
        for (; moved < blockCount && finished[moved].load(std::memory_order_acquire); ++moved) {
            std::move(blocks[moved].begin(), blocks[moved].end(), std::back_inserter(persons));
            TPersonList().swap(blocks[moved]);
        }
    }

    const TCsv& csv;
    const TNumberFormat format;
    TPersonList& persons;
    TMissingCells* const missing;
    const std::uint32_t personCount;
    const std::size_t valueCount;
    const std::uint32_t blockCount;
    std::vector<TValueList> lists;  // of row r at r - 1; moved into the persons
    std::vector<TPersonList> blocks;
    std::vector<TCellCounts> blockCounts;
    std::unique_ptr<std::atomic<bool>[]> finished;
    std::atomic<std::uint32_t> allocated{0};  // blocks whose value lists are there
    std::atomic<std::uint32_t> nextBlock{0};
    std::atomic<bool> stop{false};
    std::uint32_t moved = 0;
};

// Threads besides the calling one.
unsigned HelperCount(std::uint32_t personCount)
{
    const unsigned cores = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads);
    return std::clamp(personCount / kMinRowsPerThread, 1u, cores) - 1;
}

}  // namespace

bool BuildDataSet(const TCsv& csv, TNumberFormat format, THeaderList& headers, TPersonList& persons,
                  TReadAccount* account, TMissingCells* missing)
{
    if (missing != nullptr)
        *missing = TMissingCells();
    // The earlier lists go first: their memory may be needed.
    THeaderList().swap(headers);
    TPersonList().swap(persons);
    if (account != nullptr)
        *account = csv.GetAccount();
    const std::uint32_t rowCount = csv.GetRowCount();
    if (rowCount == 0)
        return false;

    const std::uint64_t needed = DataSetBytes(csv);
    if (const std::optional<std::uint64_t> available = AvailableMemoryBytes(); available && needed > *available)
        throw EDataSetTooLarge(needed, *available);

    headers.reserve(csv.GetColCount());
    AdviseHugePages(headers);
    ForEachCell(csv.GetRowText(0), [&headers, utf8 = csv.CellsAreUtf8()](std::string_view cell) {
        headers.push_back(CellText(cell, utf8));
    });
    headers.resize(csv.GetColCount());

    const std::uint32_t personCount = rowCount - 1;
    persons.reserve(personCount);
    AdviseHugePages(persons);
    if (missing != nullptr)
        *missing = TMissingCells(personCount, csv.GetColCount() > 0 ? csv.GetColCount() - 1 : 0);
    TBlockBuild build(csv, format, persons, missing);
    build.Run(HelperCount(personCount));
    if (account != nullptr) {
        const TCellCounts counts = build.Counts();
        account->Persons = personCount;
        account->Items = csv.GetColCount() - 1;
        account->EmptyCells = counts.empty;
        account->FirstEmptyCell = counts.firstEmpty;
        account->NotNumberCells = counts.notNumber;
        account->FirstNotNumberCell = counts.firstNotNumber;
    }
    return true;
}
