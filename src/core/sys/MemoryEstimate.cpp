#include "sys/MemoryEstimate.h"

#include <cstdio>

#include <sys/resource.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

namespace {

using u128 = unsigned __int128;

// A pair's similarity in the result block: the 10 bytes of its 80-bit form.
constexpr std::uint64_t kPairBytes = 10;
// The calculator's persons hold a copy of each chosen value as a long
// double; its table keeps each once more, as a long double or as two
// doubles, and, for exact sums, once more as a double.
constexpr std::uint64_t kItemTableBytesPerValue = 2 * sizeof(long double) + sizeof(double);
// Each of the calculator's persons: its label and its list of values, with
// their allocations.
constexpr std::uint64_t kPersonBytes = 96;
// The blocks of the result file in flight, with their threads' stacks, and
// each calculating thread's buffer of pairs before they are packed.
constexpr std::uint64_t kOutputBytes = 64ull << 20;

std::uint64_t Saturate(u128 bytes)
{
    return bytes > std::numeric_limits<std::uint64_t>::max() ? std::numeric_limits<std::uint64_t>::max()
                                                             : static_cast<std::uint64_t>(bytes);
}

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

}  // namespace

std::uint64_t CalculationMemoryBytes(std::uint64_t persons, std::uint64_t items)
{
    const u128 pairs = persons < 2 ? 0 : static_cast<u128>(persons) * (persons - 1) / 2;
    return Saturate(pairs * kPairBytes + static_cast<u128>(persons) * (items * kItemTableBytesPerValue + kPersonBytes) +
                    kOutputBytes);
}

std::uint64_t NeighbourSearchMemoryBytes(std::uint64_t persons, std::uint64_t items, std::uint64_t k)
{
    // A neighbour is a person index and a long double; each person's list
    // and keeper come with a few words and an allocation of their own.
    constexpr std::uint64_t kNeighbourBytes = 2 * sizeof(long double);
    constexpr std::uint64_t kListBytes = 96;
    const std::uint64_t kept = persons < 2 ? 0 : std::min(k, persons - 1);
    return Saturate(static_cast<u128>(persons) * (kept * kNeighbourBytes + kListBytes + kPersonBytes) +
                    static_cast<u128>(persons) * items * kItemTableBytesPerValue + kOutputBytes);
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
    return Saturate(static_cast<u128>(kb) * 1024);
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
