#include "data/BuildDataSet.h"

#include "data/AnsiCodePage.h"
#include "data/NumberText.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <exception>
#include <iterator>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

using TValueList = std::vector<long double>;

// A table smaller than this is built on the calling thread alone: starting a
// thread costs more than the rows take.
constexpr std::uint32_t kMinRowsPerPart = 4096;
// More parts than this gain nothing on a desktop and only cost memory.
constexpr unsigned kMaxParts = 8;
// The persons of a part other than the first are kept in chunks of this many.
constexpr std::uint32_t kRowsPerChunk = 4096;

// The first touch of every small (4 KiB) page of fresh memory costs some
// 10-20 us on the virtual machines we run on: the values of a 100 MB file
// took three times as long to touch as the whole file takes to read. A huge
// page is one touch for 2 MiB, so memory that a data set fills at once is
// offered huge pages before anything is written to it.
constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
// Value lists of fewer bytes than this in all are taken the ordinary way.
constexpr std::size_t kMinHugeBytes = 16 * kHugePage;

// Asks for huge pages behind the whole huge pages inside [begin, end).
void AdviseHugePages(std::uintptr_t begin, std::uintptr_t end)
{
#if defined(MADV_HUGEPAGE)
    const std::uintptr_t from = (begin + kHugePage - 1) / kHugePage * kHugePage;
    const std::uintptr_t to = end / kHugePage * kHugePage;
    if (from < to)
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#endif
}

// The room a vector has reserved but not yet written.
template <class T>
void AdviseHugePages(const std::vector<T>& list)
{
    const auto begin = reinterpret_cast<std::uintptr_t>(list.data() + list.size());
    AdviseHugePages(begin, reinterpret_cast<std::uintptr_t>(list.data() + list.capacity()));
}

#if defined(__GLIBC__)
// While it lives, glibc's heap grows in one step by `bytes` more than asked
// the next time it grows: the stretch for all the value lists, which can then
// be given huge pages before malloc writes to it. The pad goes back to
// glibc's default (128 KiB) after that step or at the end. Setting the pad
// also ends glibc's own raising of its mmap threshold for the rest of the
// process, so blocks from 128 KiB up keep being mapped on their own; only
// tables of more than kMinHugeBytes of values do this.
class THeapGrowth {
public:
    explicit THeapGrowth(std::size_t bytes)
        : active(bytes >= kMinHugeBytes && bytes <= static_cast<std::size_t>(INT_MAX) - kHugePage)
    {
        if (active) {
            heapEnd = ::sbrk(0);
            active = heapEnd != reinterpret_cast<void*>(-1) && ::mallopt(M_TOP_PAD, static_cast<int>(bytes + kHugePage)) == 1;
        }
    }
    ~THeapGrowth() { Stop(); }
    THeapGrowth(const THeapGrowth&) = delete;
    THeapGrowth& operator=(const THeapGrowth&) = delete;

    // Called after each allocation; `used` is the end of the memory just taken.
    void After(const void* used)
    {
        if (!active)
            return;
        void* const end = ::sbrk(0);
        if (end == heapEnd)
            return;
        Stop();
        AdviseHugePages(reinterpret_cast<std::uintptr_t>(used), reinterpret_cast<std::uintptr_t>(end));
    }

private:
    void Stop()
    {
        if (active)
            ::mallopt(M_TOP_PAD, kDefaultTopPad);
        active = false;
    }

    static constexpr int kDefaultTopPad = 128 * 1024;
    bool active;
    void* heapEnd = nullptr;
};
#else
class THeapGrowth {
public:
    explicit THeapGrowth(std::size_t) {}
    void After(const void*) {}
};
#endif

// The value lists of `count` persons, each with room for `valueCount`
// values, taken one after the other so that they lie in row order.
std::vector<TValueList> AllocateValueLists(std::uint32_t count, std::size_t valueCount, THeapGrowth& growth)
{
    std::vector<TValueList> lists;
    lists.reserve(count);
    AdviseHugePages(lists);
    if (valueCount == 0) {
        lists.resize(count);
        return lists;
    }
    for (std::uint32_t p = 0; p < count; ++p) {
        TValueList& values = lists.emplace_back();
        values.reserve(valueCount);
        growth.After(values.data() + valueCount);
    }
    return lists;
}

// Appends the persons of rows [first, last) to `persons`, in row order. The
// value lists are taken from `lists` in order when it is given; otherwise
// they are made here, on the thread that owns `growth`.
void BuildPersons(const TCsv& csv, std::uint32_t first, std::uint32_t last, TValueList* lists,
                  THeapGrowth* growth, TPersonList& persons)
{
    const std::size_t valueCount = csv.GetColCount() > 0 ? csv.GetColCount() - 1 : 0;
    std::vector<std::string_view> row;
    row.reserve(csv.GetColCount());
    for (std::uint32_t r = first; r < last; ++r) {
        TValueList made;
        if (lists == nullptr && valueCount > 0) {
            made.reserve(valueCount);  // before the name, so the lists lie back to back
            growth->After(made.data() + valueCount);
        }
        TValueList& values = lists != nullptr ? lists[r - first] : made;
        csv.GetRowView(r, row);
        // The bytes parse as they are; only text that is not ASCII is
        // converted first, and the result is the same either way.
        for (std::size_t k = 1; k < row.size(); ++k)
            values.push_back(StrToFloatDef(row[k], 0.0L));
        persons.emplace_back(row.empty() ? std::u16string() : AnsiToUtf16(row[0]), std::move(values));
    }
}

unsigned PartCount(std::uint32_t personCount)
{
    const unsigned cores = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxParts);
    return std::clamp(personCount / kMinRowsPerPart, 1u, cores);
}

}  // namespace

bool BuildDataSet(const TCsv& csv, THeaderList& headers, TPersonList& persons)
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

    // The rows are cut into consecutive parts of equal size. The calling
    // thread builds the first part straight into `persons`, one thread each
    // builds the others into a list of its own, and those lists are moved
    // behind the first part in order: the same list a single pass gives.
    // The value lists of the other parts are taken on the calling thread
    // first, so that all of them come from one stretch of its heap.
    const std::uint32_t personCount = rowCount - 1;
    const std::uint32_t colCount = csv.GetColCount();
    const unsigned parts = PartCount(personCount);
    const auto partStart = [&](unsigned part) {
        return 1 + static_cast<std::uint32_t>(std::uint64_t{personCount} * part / parts);
    };
    const std::size_t valueCount = colCount > 0 ? colCount - 1 : 0;
    persons.reserve(personCount);
    AdviseHugePages(persons);
    // The heap's own bookkeeping takes up to 16 bytes a list, and the names
    // the calling thread makes come from the same stretch.
    constexpr std::size_t kOverheadPerPerson = 16 + 64;
    THeapGrowth growth(valueCount == 0 ? 0 : std::size_t{personCount} * (valueCount * sizeof(long double) + kOverheadPerPerson));
    std::vector<TValueList> lists = AllocateValueLists(personCount - (partStart(1) - 1), valueCount, growth);
    // Each other part in chunks, each freed as soon as it is moved over: the
    // persons are never held twice.
    std::vector<std::vector<TPersonList>> later(parts - 1);
    std::vector<std::exception_ptr> failures(parts - 1);
    {
        std::vector<std::jthread> threads;
        threads.reserve(parts - 1);
        for (unsigned part = 1; part < parts; ++part) {
            threads.emplace_back([&, part] {
                try {
                    const std::uint32_t end = partStart(part + 1);
                    for (std::uint32_t from = partStart(part); from < end; from += kRowsPerChunk) {
                        const std::uint32_t to = std::min(end, from + kRowsPerChunk);
                        TPersonList& chunk = later[part - 1].emplace_back();
                        chunk.reserve(to - from);
                        BuildPersons(csv, from, to, lists.data() + (from - partStart(1)), nullptr, chunk);
                    }
                } catch (...) {
                    failures[part - 1] = std::current_exception();
                }
            });
        }
        BuildPersons(csv, partStart(0), partStart(1), nullptr, &growth, persons);
    }  // joins the threads
    for (const std::exception_ptr& failure : failures) {
        if (failure)
            std::rethrow_exception(failure);
    }
    std::vector<TValueList>().swap(lists);  // only moved-from shells are left
    for (std::vector<TPersonList>& chunks : later) {
        for (TPersonList& chunk : chunks) {
            std::move(chunk.begin(), chunk.end(), std::back_inserter(persons));
            TPersonList().swap(chunk);
        }
    }
    return true;
}
