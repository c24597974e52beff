#include "data/BuildDataSet.h"

#include "data/AnsiCodePage.h"
#include "data/NumberText.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace {

// A table smaller than this is built on the calling thread alone: starting a
// thread costs more than the rows take.
constexpr std::uint32_t kMinRowsPerPart = 4096;
// More parts than this gain nothing on a desktop and only cost memory.
constexpr unsigned kMaxParts = 8;

// Appends the persons of rows [first, last) to `persons`, in row order.
void BuildPersons(const TCsv& csv, std::uint32_t first, std::uint32_t last, TPersonList& persons)
{
    const std::uint32_t colCount = csv.GetColCount();
    const std::size_t valueCount = colCount > 0 ? colCount - 1 : 0;
    std::vector<std::string_view> row;
    row.reserve(colCount);
    for (std::uint32_t r = first; r < last; ++r) {
        // The values are taken before anything else of the row, so the value
        // lists of consecutive persons lie next to each other in the heap.
        std::vector<long double> values;
        values.reserve(valueCount);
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
    const std::uint32_t personCount = rowCount - 1;
    const unsigned parts = PartCount(personCount);
    const auto partStart = [&](unsigned part) {
        return 1 + static_cast<std::uint32_t>(std::uint64_t{personCount} * part / parts);
    };
    persons.reserve(personCount);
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
                    BuildPersons(csv, partStart(part), partStart(part + 1), list);
                } catch (...) {
                    failures[part - 1] = std::current_exception();
                }
            });
        }
        BuildPersons(csv, partStart(0), partStart(1), persons);
    }  // joins the threads
    for (const std::exception_ptr& failure : failures) {
        if (failure)
            std::rethrow_exception(failure);
    }
    for (TPersonList& list : later) {
        std::move(list.begin(), list.end(), std::back_inserter(persons));
        TPersonList().swap(list);
    }
    return true;
}
