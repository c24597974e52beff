#pragma once
// How much memory a calculation needs, summed from what each of its
// structures states it takes, and how much the system can give.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "calc/TCalcOptions.h"
#include "sys/WideBytes.h"

// Bytes a calculation of `persons` persons over `items` chosen items takes
// beyond the data set, at its peak: the persons with their copies of the
// chosen values (twice while the items are scaled), the calculator's table
// of them (in exact arithmetic their integers instead, with the decimals
// they are read from) and its exact sums where the options allow them, the chosen
// items' missing cells and lists, the result block when the options keep
// the pairs, and the threads' stacks and buffers. Saturates instead of
// overflowing.
std::uint64_t CalculationMemoryBytes(std::uint64_t persons, std::uint64_t items, const TCalcOptions& options = {});

// The same for a search of each person's k most similar others, which keeps
// no pairs: the kept neighbours (k a person, fewer with fewer persons)
// instead of the result block.
std::uint64_t NeighbourSearchMemoryBytes(std::uint64_t persons, std::uint64_t items, std::uint64_t k,
                                         const TCalcOptions& options = {});

// "MemAvailable" of a /proc/meminfo text, in bytes; nullopt when absent.
std::optional<std::uint64_t> ParseMemAvailable(std::string_view meminfo);

// What this process may still take: the system's available memory, lowered
// to what the address-space limit (ulimit -v) leaves; nullopt when unknown.
std::optional<std::uint64_t> AvailableMemoryBytes();

// Under an address-space limit, keeps the heap of every thread in one
// arena. Each further arena reserves 64 MB of address space ahead of use,
// as many as threads happened to start, so that a higher limit could leave
// less room than a lower one. Called once at the start of a program, before
// any other thread starts; without a limit it does nothing.
void ShareOneHeapUnderAddressLimit();

// A size for people: "734 MB", "26.9 GB".
std::string MemorySizeText(std::uint64_t bytes);
