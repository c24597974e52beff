#include "data/BuildDataSet.h"

#include "data/AnsiCodePage.h"
#include "sys/HugePages.h"
#include "data/NumberText.h"
#include "sys/THeapGrowth.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <iterator>
#include <memory>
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

// Appends the persons of rows [first, last) to `persons`, in row order,
// taking the value list of row r from lists[r - 1].
void BuildPersons(const TCsv& csv, TNumberFormat format, std::uint32_t first, std::uint32_t last,
                  std::vector<TValueList>& lists, TPersonList& persons)
{
    std::vector<std::string_view> row;
    row.reserve(csv.GetColCount());
    for (std::uint32_t r = first; r < last; ++r) {
        TValueList& values = lists[r - 1];
        csv.GetRowView(r, row);
        // The bytes parse as they are; only text that is not ASCII is
        // converted first, and the result is the same either way.
        for (std::size_t k = 1; k < row.size(); ++k)
            values.push_back(StrToFloatDef(row[k], 0.0L, format));
        persons.emplace_back(row.empty() ? std::u16string() : AnsiToUtf16(row[0]), std::move(values));
    }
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
    TBlockBuild(const TCsv& csv, TNumberFormat format, TPersonList& persons)
        : csv(csv), format(format), persons(persons), personCount(csv.GetRowCount() - 1),
          valueCount(csv.GetColCount() > 0 ? csv.GetColCount() - 1 : 0),
          blockCount((personCount + kRowsPerBlock - 1) / kRowsPerBlock), blocks(blockCount),
          finished(std::make_unique<std::atomic<bool>[]>(blockCount))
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
            BuildPersons(csv, format, First(b), Last(b), lists, blocks[b]);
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
    const std::uint32_t personCount;
    const std::size_t valueCount;
    const std::uint32_t blockCount;
    std::vector<TValueList> lists;  // of row r at r - 1; moved into the persons
    std::vector<TPersonList> blocks;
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

bool BuildDataSet(const TCsv& csv, TNumberFormat format, THeaderList& headers, TPersonList& persons)
{
    headers.clear();
    persons.clear();
    const std::uint32_t rowCount = csv.GetRowCount();
    if (rowCount == 0)
        return false;

    std::vector<std::string_view> header;
    csv.GetRowView(0, header);
    headers.reserve(header.size());
    for (std::string_view cell : header)
        headers.push_back(AnsiToUtf16(cell));

    const std::uint32_t personCount = rowCount - 1;
    persons.reserve(personCount);
    AdviseHugePages(persons);
    TBlockBuild(csv, format, persons).Run(HelperCount(personCount));
    return true;
}
