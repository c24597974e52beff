#pragma once
// Which encoding a text file is in, and turning UTF-16 into UTF-8.
//
// A byte-order mark decides; without one, a file that holds bytes above 0x7F
// and is valid UTF-8 as a whole is UTF-8, and everything else is CP932. Valid
// UTF-8 is rare in CP932 text of any length: a CP932 lead byte followed by a
// trail byte below 0x80 or above 0xBF, or a half-width katakana on its own,
// is never valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

enum class TTextEncoding { Cp932, Utf8, Utf16LE, Utf16BE };

struct TDetectedEncoding {
    TTextEncoding Encoding = TTextEncoding::Cp932;
    // Bytes of the byte-order mark at the start (0 when there is none).
    std::size_t MarkLength = 0;
};

TDetectedEncoding DetectEncoding(std::string_view bytes);

// True when the bytes are well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

// UTF-16 bytes (without a byte-order mark) as UTF-8. An unpaired surrogate or
// a last odd byte becomes U+FFFD and is counted in `invalid`.
std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian, std::uint64_t& invalid);

// UTF-16 text as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string ToUtf8(std::u16string_view text);

// UTF-8 bytes as UTF-16 text. Each byte that does not belong to a
// well-formed character becomes U+FFFD and is counted in `invalid`.
std::u16string Utf8ToUtf16(std::string_view bytes, std::uint64_t& invalid);

// The name users know the encoding by: "Shift_JIS (CP932)", "UTF-8", ...
const char* EncodingName(TTextEncoding encoding);
