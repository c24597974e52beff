#pragma once
// How much memory a calculation needs, and how much the system can give.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Bytes a calculation of `persons` persons over `items` items takes beyond
// the data set: the result block (10 bytes a pair), the calculator's
// persons with their copies of the chosen values and its table of them, and
// the blocks of the result file. Saturates instead of overflowing.
std::uint64_t CalculationMemoryBytes(std::uint64_t persons, std::uint64_t items);

// Bytes a search for each person's k most similar others takes beyond the
// data set, without the matrix: the kept neighbours (k a person, fewer with
// fewer persons), the calculator's persons and its table of the chosen
// values, and the blocks of the file. Saturates instead of overflowing.
std::uint64_t NeighbourSearchMemoryBytes(std::uint64_t persons, std::uint64_t items, std::uint64_t k);

// "MemAvailable" of a /proc/meminfo text, in bytes; nullopt when absent.
std::optional<std::uint64_t> ParseMemAvailable(std::string_view meminfo);

// What this process may still take: the system's available memory, lowered
// to what the address-space limit (ulimit -v) leaves; nullopt when unknown.
std::optional<std::uint64_t> AvailableMemoryBytes();

// A size for people: "734 MB", "26.9 GB".
std::string MemorySizeText(std::uint64_t bytes);
