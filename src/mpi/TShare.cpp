/*
 * Serializes persons' item values for sending between processes, and kills a chosen process at a
 * chosen point when an environment variable asks for it.
 */
#include "TShare.h"

#include <csignal>
#include <cstdlib>

std::string PersonsToWire(const TPersonList& persons, std::size_t first, std::size_t end, std::size_t items)
{
    TWireWriter wire;
    wire.Put<std::uint64_t>(end - first);
    wire.Put<std::uint64_t>(items);
    // The wire holds two 8-byte counts, then 10 bytes per value: 3 persons of 4 items need 16 +
    // 120 = 136 bytes.
    wire.Bytes().reserve(16 + (end - first) * items * 10);
    for (std::size_t p = first; p < end; ++p)
        for (std::size_t k = 0; k < items; ++k)
            wire.PutLongDouble(persons[p].Values()[k]);
    return std::move(wire.Bytes());
}

TPersonList PersonsFromWire(std::string_view bytes)
{
    TWireReader wire(bytes);
    const auto count = wire.Get<std::uint64_t>();
    const auto items = wire.Get<std::uint64_t>();
    TPersonList persons;
    persons.reserve(count);
    for (std::uint64_t p = 0; p < count; ++p) {
        std::vector<long double> values(items);
        for (long double& value : values)
            value = wire.GetLongDouble();
        // Only values travel, so each rebuilt person has an empty name.
        persons.emplace_back(std::u16string(), std::move(values));
    }
    return persons;
}

void KillForTest(const TShare& share, const std::string& point, bool everyProcess)
{
    const char* kill = std::getenv("TAVRIN_MPI_TEST_KILL");
    if (kill == nullptr)
        return;
    if (everyProcess)
        share.Comm.Min(0);
    // The whole text must match: "2:lines" kills rank 2 at the point lines.
    if (std::to_string(share.Comm.Rank()) + ":" + point == kill)
        std::raise(SIGKILL);
}
