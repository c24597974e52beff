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

// The first touch of every small page of fresh memory costs about as much as
// reading 40 KB of the file on the virtual machines we run on; a huge page is
// one touch for 2 MiB. Memory that a data set fills at once is therefore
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
// glibc's default (128 KiB) after that step or at the end.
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
// values, taken one after the other on the calling thread so that they lie
// in row order in one stretch of the heap.
std::vector<TValueList> AllocateValueLists(std::uint32_t count, std::size_t valueCount)
{
    std::vector<TValueList> lists;
    lists.reserve(count);
    AdviseHugePages(lists);
    if (valueCount == 0) {
        lists.resize(count);
        return lists;
    }
    // The heap's own bookkeeping takes up to 16 bytes a list.
    THeapGrowth growth(std::size_t{count} * (valueCount * sizeof(long double) + 16));
    for (std::uint32_t p = 0; p < count; ++p) {
        TValueList& values = lists.emplace_back();
        values.reserve(valueCount);
        growth.After(values.data() + valueCount);
    }
    return lists;
}

// Appends the persons of rows [first, last) to `persons`, in row order; the
// value list of row r is lists[r - 1].
void BuildPersons(const TCsv& csv, std::uint32_t first, std::uint32_t last, std::vector<TValueList>& lists,
                  TPersonList& persons)
{
    std::vector<std::string_view> row;
    row.reserve(csv.GetColCount());
    for (std::uint32_t r = first; r < last; ++r) {
        csv.GetRowView(r, row);
        TValueList& values = lists[r - 1];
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

    const std::uint32_t personCount = rowCount - 1;
    const std::uint32_t colCount = csv.GetColCount();
    persons.reserve(personCount);
    AdviseHugePages(persons);
    std::vector<TValueList> lists = AllocateValueLists(personCount, colCount > 0 ? colCount - 1 : 0);

    // The rows are cut into consecutive parts of equal size. The calling
    // thread builds the first part straight into `persons`, one thread each
    // builds the others into a list of its own, and those lists are moved
    // behind the first part in order: the same list a single pass gives.
    const unsigned parts = PartCount(personCount);
    const auto partStart = [&](unsigned part) {
        return 1 + static_cast<std::uint32_t>(std::uint64_t{personCount} * part / parts);
    };
    std::vector<TPersonList> later(parts - 1);
    std::vector<std::exception_ptr> failures(parts - 1);
    {
        std::vector<std::jthread> threads;
        threads.reserve(parts - 1);
        for (unsigned part = 1; part < parts; ++part) {
            threads.emplace_back([&, part] {
                try {
                    TPersonList& list = later[part - 1];
                    list.reserve(partStart(part + 1) - partStart(part));
                    AdviseHugePages(list);
                    BuildPersons(csv, partStart(part), partStart(part + 1), lists, list);
                } catch (...) {
                    failures[part - 1] = std::current_exception();
                }
            });
        }
        BuildPersons(csv, partStart(0), partStart(1), lists, persons);
    }  // joins the threads
    for (const std::exception_ptr& failure : failures) {
        if (failure)
            std::rethrow_exception(failure);
    }
    std::vector<TValueList>().swap(lists);  // only moved-from shells are left
    for (TPersonList& list : later) {
        std::move(list.begin(), list.end(), std::back_inserter(persons));
        TPersonList().swap(list);
    }
    return true;
}
