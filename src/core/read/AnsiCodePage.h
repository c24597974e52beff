#pragma once
// Conversion between the files' code page (CP932, Shift_JIS with the Windows
// extensions) and the UTF-16 text used everywhere else.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// Bytes that are not valid CP932 become U+FFFD: one for a lead byte and a
// trail byte whose code has no character, one for each other invalid byte.
std::u16string AnsiToUtf16(std::string_view bytes);

// Characters that CP932 lacks become '?', the code page's replacement
// character; `unmappable`, when given, has their number added.
std::string Utf16ToAnsi(std::u16string_view text, std::uint64_t* unmappable = nullptr);

// One bit for each double-byte code lead * 256 + trail: set when CP932
// assigns it a character (AnsiToUtf16 turns every other pair of a lead and
// a trail byte into one U+FFFD). Built once, on first use.
using TCp932PairTable = std::array<std::uint64_t, 65536 / 64>;
const TCp932PairTable& Cp932AssignedPairs();
inline bool IsAssignedPair(const TCp932PairTable& table, unsigned char lead, unsigned char trail)
{
    const unsigned code = lead * 256u + trail;
    return (table[code / 64] >> (code % 64) & 1) != 0;
}
