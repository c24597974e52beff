#include "sys/MemoryEstimate.h"

#include <cstdio>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

#include "analysis/TTopNeighbours.h"
#include "calc/TExactInputs.h"
#include "calc/TExactSums.h"
#include "calc/TItemTable.h"
#include "calc/TPairValues.h"
#include "calc/TPerson.h"
#include "data/TMissingCells.h"

namespace {

// The threads' stacks, the blocks of the result file in flight and each
// calculating thread's buffer of pairs before they are packed.
constexpr std::uint64_t kWorkingBytes = 64ull << 20;
// What a measure keeps of each person besides its values (the sums and
// spread of tendency similarity, with its inverse root in exact arithmetic).
constexpr std::uint64_t kMeasurePersonBytes = 64;
// The chosen items' index lists: the caller's, the chosen copy's and the
// calculator's.
constexpr std::uint64_t kItemListCopies = 3;

// The process's mapped bytes (VmSize of /proc/self/status); 0 when unknown.
std::uint64_t MappedBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmSize:", 0) == 0) {
            std::uint64_t kb = 0;
            const char* p = line.c_str() + 7;
            while (*p == ' ' || *p == '\t')
                ++p;
            std::from_chars(p, line.c_str() + line.size(), kb);
            return kb * 1024;
        }
    }
    return 0;
}

// Whether the calculator will take exact sums of the values (where they
// allow them); for value similarity only of absolute values.
bool MayTakeExactSums(const TCalcOptions& options)
{
    // With missing answers left out, the pairs of persons who answered
    // every item take them too.
    return options.Measure == TMeasure::Tendency || options.Scaling != TItemScaling::ZScore;
}

// The calculation's structures but the pairs' store.
TWideBytes CalculatorBytes(std::uint64_t persons, std::uint64_t items, const TCalcOptions& options)
{
    const TWideBytes person = TPerson::BytesFor(items) + kMeasurePersonBytes;
    TWideBytes bytes = person * persons + TMissingCells::BytesFor(persons, items) +
        TWideBytes{items} * sizeof(std::int32_t) * kItemListCopies + kWorkingBytes;
    // Scaling makes a new list of persons beside the one it scales.
    if (options.Scaling != TItemScaling::None)
        bytes += TWideBytes{TPerson::BytesFor(items)} * persons;
    if (options.Arithmetic == TArithmetic::Exact) {
        // The values as integers (read from the chosen cells' decimals
        // unless scaled) instead of the table of items; exact sums of the
        // integers wherever missing answers count as 0.
        bytes += TExactInputs::BytesFor(persons, items, options.Scaling == TItemScaling::None);
        if (options.Missing != TMissingRule::Pairwise)
            bytes += TExactSums::BytesFor(persons, items);
        return bytes;
    }
    bytes += TItemTable::BytesFor(persons, items);
    if (MayTakeExactSums(options))
        bytes += TExactSums::BytesFor(persons, items);
    return bytes;
}

}  // namespace

std::uint64_t CalculationMemoryBytes(std::uint64_t persons, std::uint64_t items, const TCalcOptions& options)
{
    TWideBytes bytes = CalculatorBytes(persons, items, options);
    if (options.Store == TPairStore::Matrix && persons >= 2)
        bytes += TPairValues::BytesFor(SaturatedBytes(TWideBytes{persons} * (persons - 1) / 2));
    return SaturatedBytes(bytes);
}

std::uint64_t NeighbourSearchMemoryBytes(std::uint64_t persons, std::uint64_t items, std::uint64_t k,
                                         const TCalcOptions& options)
{
    const std::uint64_t kept = persons < 2 ? 0 : std::min(k, persons - 1);
    return SaturatedBytes(CalculatorBytes(persons, items, options) +
                          TWideBytes{TTopNeighbours::BytesFor(kept)} * persons);
}

std::optional<std::uint64_t> ParseMemAvailable(std::string_view meminfo)
{
    constexpr std::string_view key = "MemAvailable:";
    std::size_t at = meminfo.find(key);
    while (at != std::string_view::npos && at != 0 && meminfo[at - 1] != '\n')
        at = meminfo.find(key, at + 1);
    if (at == std::string_view::npos)
        return std::nullopt;
    const char* p = meminfo.data() + at + key.size();
    const char* const end = meminfo.data() + meminfo.size();
    while (p != end && (*p == ' ' || *p == '\t'))
        ++p;
    std::uint64_t kb = 0;
    const auto [rest, error] = std::from_chars(p, end, kb);
    if (error != std::errc() || rest == p)
        return std::nullopt;
    return SaturatedBytes(TWideBytes{kb} * 1024);
}

std::optional<std::uint64_t> AvailableMemoryBytes()
{
    std::ifstream file("/proc/meminfo");
    const std::string meminfo(std::istreambuf_iterator<char>(file), {});
    std::optional<std::uint64_t> available = ParseMemAvailable(meminfo);
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        const std::uint64_t mapped = MappedBytes();
        const std::uint64_t left = limit.rlim_cur > mapped ? limit.rlim_cur - mapped : 0;
        available = available ? std::min(*available, left) : left;
    }
    return available;
}

void ShareOneHeapUnderAddressLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        ::mallopt(M_ARENA_MAX, 1);
}

std::string MemorySizeText(std::uint64_t bytes)
{
    const double mb = static_cast<double>(bytes) / (1 << 20);
    char text[64];
    if (mb >= 1024)
        std::snprintf(text, sizeof text, "%.1f GB", mb / 1024);
    else
        std::snprintf(text, sizeof text, "%.0f MB", mb);
    return text;
}
