#pragma once
// Byte counts worked out wide, as the structures state their sizes: more
// than 2^64 bytes saturates to the largest count, which no system has.
#include <cstdint>
#include <limits>

using TWideBytes = unsigned __int128;

constexpr std::uint64_t SaturatedBytes(TWideBytes bytes)
{
    return bytes > std::numeric_limits<std::uint64_t>::max() ? std::numeric_limits<std::uint64_t>::max()
                                                             : static_cast<std::uint64_t>(bytes);
}
