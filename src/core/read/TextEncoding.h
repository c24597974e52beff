#pragma once
// Which encoding a text file is in, and turning UTF-16 into UTF-8.
//
// A byte-order mark decides; without one, a file whose bytes above 0x7F form
// well-formed UTF-8 characters, with at most one stray byte (a byte of no
// well-formed character) for every kUtf8CharactersPerStrayByte of them, is
// UTF-8, and everything else is CP932. Well-formed UTF-8 is rare in CP932
// text of any length: a CP932 lead byte followed by a trail byte below 0x80
// or above 0xBF, or a half-width katakana on its own, is never well-formed
// UTF-8, and the lead bytes of kana and of most kanji cannot start a UTF-8
// character, so CP932 text has far more stray bytes than characters.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

enum class TTextEncoding { Cp932, Utf8, Utf16LE, Utf16BE };

// The encoding a user asks a file to be read in; Auto detects it.
enum class TEncodingChoice { Auto, Cp932, Utf8, Utf16 };

constexpr std::uint64_t kUtf8CharactersPerStrayByte = 32;

struct TDetectedEncoding {
    TTextEncoding Encoding = TTextEncoding::Cp932;
    // Bytes of the byte-order mark at the start (0 when there is none).
    std::size_t MarkLength = 0;
    // UTF-8 found without a mark: whether some bytes belong to no
    // well-formed character (to be dropped and counted).
    bool HasStrayBytes = false;
    // CP932 found, although the bytes above 0x7F form as many well-formed
    // UTF-8 characters as stray bytes or more: likely damaged UTF-8.
    bool LooksLikeUtf8 = false;
};

TDetectedEncoding DetectEncoding(std::string_view bytes);

// The encoding to read the bytes in: DetectEncoding's answer for Auto, the
// choice otherwise. A chosen UTF-8 skips its byte-order mark; a chosen
// UTF-16 is big-endian by its mark, little-endian by its mark or, without
// one, by where the zero bytes of its ASCII characters lie (little-endian
// when that does not tell); a chosen CP932 has no mark.
TDetectedEncoding ChooseEncoding(std::string_view bytes, TEncodingChoice choice);

// Bytes left out of a text because they belong to no character of its
// encoding.
struct TDroppedBytes {
    std::uint64_t Count = 0;
    // Where the first one stood, as a position in the text that is left
    // (the bytes before it are all kept).
    std::size_t FirstAt = 0;
};

// Leaves out, in place, every byte of text[0, size) that belongs to no
// well-formed UTF-8 character (see IsValidUtf8), counts them in `dropped`,
// and returns the size of what is left.
std::size_t DropInvalidUtf8(char* text, std::size_t size, TDroppedBytes& dropped);

// True when the bytes are well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

// UTF-16 bytes (without a byte-order mark) as UTF-8, written to `out`, which
// has room for Utf8RoomForUtf16(bytes.size()) bytes; returns how many were
// written. An unpaired surrogate (two bytes) and a last odd byte are left
// out and counted in `dropped`, FirstAt being a position in the UTF-8 text.
std::size_t Utf16ToUtf8(std::string_view bytes, bool bigEndian, char* out, TDroppedBytes& dropped);
constexpr std::size_t Utf8RoomForUtf16(std::size_t bytes)
{
    return bytes / 2 * 3;
}

// UTF-16 text as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string ToUtf8(std::u16string_view text);

// UTF-8 bytes as UTF-16 text. Each byte that does not belong to a
// well-formed character becomes U+FFFD and is counted in `invalid`.
std::u16string Utf8ToUtf16(std::string_view bytes, std::uint64_t& invalid);

// The name users know the encoding by: "Shift_JIS (CP932)", "UTF-8", ...
const char* EncodingName(TTextEncoding encoding);
// The short name used inside sentences: "CP932", "UTF-8", "UTF-16".
const char* EncodingShortName(TTextEncoding encoding);
