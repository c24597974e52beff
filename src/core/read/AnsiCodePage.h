#pragma once
// Conversion between the files' code page (CP932, Shift_JIS with the Windows
// extensions) and the UTF-16 text used everywhere else.
#include <cstdint>
#include <string>
#include <string_view>

// Bytes that are not valid CP932 become U+FFFD: one for a lead byte and a
// trail byte whose code has no character, one for each other invalid byte.
std::u16string AnsiToUtf16(std::string_view bytes);

// Characters that CP932 lacks become '?', the code page's replacement
// character; `unmappable`, when given, has their number added.
std::string Utf16ToAnsi(std::u16string_view text, std::uint64_t* unmappable = nullptr);
