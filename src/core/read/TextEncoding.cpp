/*
 * Works out which encoding a text's bytes are in, from a byte-order mark or, without one, from how
 * its high bytes parse as UTF-8, and converts between UTF-8 and UTF-16. CharacterLength is the one
 * test of a well-formed UTF-8 character; IsValidUtf8, CountUtf8, DropInvalidUtf8 and Utf8ToUtf16
 * all step through text with it. AppendUtf16 pairs surrogates and feeds AppendUtf8, whose sink is
 * either a std::string or a TByteWriter over a buffer the caller sized with Utf8RoomForUtf16.
 * DetectEncoding tries the cheap tests first (marks, any high byte, full validity) and counts
 * stray bytes only when those leave the answer open.
 */
#include "read/TextEncoding.h"

#include <algorithm>
#include <cstring>

namespace {

bool StartsWith(std::string_view bytes, std::string_view mark)
{
    // substr clamps to the text's length, so a text shorter than the mark compares unequal and an
    // empty text starts with no mark.
    return bytes.substr(0, mark.size()) == mark;
}

// Out: anything with push_back(char).
template<class Out>
void AppendUtf8(Out& out, char32_t c)
{
    // Each branch covers the code points that fit the next longer form; U+00E9, for example, gives
    // 0xC0|3 = 0xC3, then 0x80|0x29 = 0xA9. The callers here pass nothing above U+10FFFF, so four
    // bytes are the most written.
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Bytes written one after another into a buffer known to be large enough.
struct TByteWriter {
    // No bounds are checked: the caller must give a buffer with room for everything written.
    char* at;
    void push_back(char c) { *at++ = c; }
};

// Whether any byte of [p, end) is above 0x7F, eight bytes at a time.
bool HasHighByte(const unsigned char* p, const unsigned char* end)
{
    // Every byte is ORed into one word, so a set top bit in any byte lane shows under the mask.
    // Testing once per 64 bytes lets a high byte near the start end the scan early. Tail bytes
    // land in the lowest lane, whose top bit the mask also covers.
    std::uint64_t any = 0;
    for (; end - p >= 64; p += 64) {
        for (int k = 0; k < 8; ++k) {
            std::uint64_t word;
            std::memcpy(&word, p + 8 * k, 8);
            any |= word;
        }
        if ((any & 0x8080808080808080ULL) != 0)
            return true;
    }
    for (; p != end; ++p)
        any |= *p;
    return (any & 0x8080808080808080ULL) != 0;
}

constexpr char32_t Replacement = 0xFFFD;

// The length of the well-formed UTF-8 character at p (1 to 4), or 0 when
// the bytes there do not start one (no overlong forms, no surrogates,
// nothing above U+10FFFF).
int CharacterLength(const unsigned char* p, const unsigned char* end)
{
    const unsigned char c = *p;
    if (c < 0x80)
        return 1;
    int length;
    // The second byte's range narrows by lead byte: after 0xE0 it starts at 0xA0 and after 0xF0 at
    // 0x90, shutting out overlong forms. After 0xED it ends at 0x9F, shutting out surrogates, and
    // after 0xF4 at 0x8F, keeping code points at or below U+10FFFF. Lead bytes 0xC0, 0xC1 and 0xF5
    // up, and continuation bytes 0x80 to 0xBF on their own, fall to the last branch.
    unsigned char low = 0x80, high = 0xBF;  // range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0)
            low = 0xA0;
        else if (c == 0xED)
            high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0)
            low = 0x90;
        else if (c == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    // A character cut off by the end of the text counts as not well-formed.
    if (end - p < length || p[1] < low || p[1] > high)
        return 0;
    for (int k = 2; k < length; ++k)
        if ((p[k] & 0xC0) != 0x80)
            return 0;
    return length;
}

// Well-formed UTF-8 characters of more than one byte, and bytes that belong
// to no well-formed character. Counting stops once the text is plainly not
// UTF-8 (more stray bytes than characters, and many of them), as CP932 text
// shows within its first few dozen characters.
struct TUtf8Census {
    // Only characters of two or more bytes are counted, since ASCII says nothing about the
    // encoding.
    std::uint64_t characters = 0;
    std::uint64_t strayBytes = 0;
};

TUtf8Census CountUtf8(const unsigned char* p, const unsigned char* end)
{
    TUtf8Census census;
    while (p < end) {
        // Eight ASCII bytes at a time are skipped without calling CharacterLength; a tail shorter
        // than eight goes byte by byte.
        if (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            if ((word & 0x8080808080808080ULL) == 0) {
                p += 8;
                continue;
            }
        }
        const int length = CharacterLength(p, end);
        if (length == 0) {
            // Once at least 64 stray bytes outnumber the characters, both of DetectEncoding's
            // tests fail whatever follows, so the text reads as CP932 without LooksLikeUtf8.
            if (++census.strayBytes >= 64 && census.strayBytes > census.characters)
                break;
            ++p;
            continue;
        }
        census.characters += length > 1 ? 1 : 0;
        p += length;
    }
    return census;
}

}  // namespace

bool IsValidUtf8(std::string_view bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned char* const end = p + bytes.size();
    while (p < end) {
        // Plain ASCII eight bytes at a time.
        if (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            if ((word & 0x8080808080808080ULL) == 0) {
                p += 8;
                continue;
            }
        }
        const int length = CharacterLength(p, end);
        // The first byte that starts no well-formed character decides; nothing after it is looked
        // at.
        if (length == 0)
            return false;
        p += length;
    }
    return true;
}

std::u16string Utf8ToUtf16(std::string_view bytes, std::uint64_t& invalid)
{
    std::u16string out;
    // Each UTF-8 byte yields at most one UTF-16 unit (a four-byte character yields two), so the
    // byte count bounds the output length.
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned char* const end = p + bytes.size();
    while (p < end) {
        const int length = CharacterLength(p, end);
        if (length == 0) {
            out += static_cast<char16_t>(Replacement);
            ++invalid;
            ++p;
            continue;
        }
        // The lead byte's payload bits are masked by length, then six bits from each continuation
        // byte are shifted in: E3 81 82 gives 0x03, then 0xC1, then 0x3042.
        char32_t c = length == 1 ? p[0] : p[0] & (0x7F >> length);
        for (int k = 1; k < length; ++k)
            c = (c << 6) | (p[k] & 0x3F);
        // A code point above U+FFFF becomes a surrogate pair: U+1F600 minus 0x10000 is 0xF600,
        // giving 0xD800+0x3D = 0xD83D and 0xDC00+0x200 = 0xDE00.
        if (c >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
        p += length;
    }
    return out;
}

TDetectedEncoding DetectEncoding(std::string_view bytes)
{
    // A byte-order mark wins over any content test, and its length is returned so that the reader
    // skips it.
    if (StartsWith(bytes, "\xEF\xBB\xBF"))
        return {TTextEncoding::Utf8, 3};
    if (StartsWith(bytes, "\xFF\xFE"))
        return {TTextEncoding::Utf16LE, 2};
    if (StartsWith(bytes, "\xFE\xFF"))
        return {TTextEncoding::Utf16BE, 2};
    const auto* begin = reinterpret_cast<const unsigned char*>(bytes.data());
    // Text with no byte above 0x7F reads the same in CP932 and in UTF-8, so it takes CP932 without
    // counting.
    if (!HasHighByte(begin, begin + bytes.size()))
        return {TTextEncoding::Cp932, 0};
    if (IsValidUtf8(bytes))
        return {TTextEncoding::Utf8, 0};
    const TUtf8Census census = CountUtf8(begin, begin + bytes.size());
    TDetectedEncoding found;
    // With kUtf8CharactersPerStrayByte at 32, 100 characters and 3 stray bytes give UTF-8 with
    // HasStrayBytes (100 ≥ 96). 4 stray bytes give CP932 with LooksLikeUtf8 (100 < 128, but 100 ≥
    // 4).
    if (census.characters >= kUtf8CharactersPerStrayByte * census.strayBytes) {
        found.Encoding = TTextEncoding::Utf8;
        found.HasStrayBytes = true;
    } else {
        found.LooksLikeUtf8 = census.characters != 0 && census.characters >= census.strayBytes;
    }
    return found;
}

namespace {

// UTF-16 code units unit(0..count) as UTF-8; for an unpaired surrogate
// invalid(out) is called instead.
template<class Out, class UnitAt, class Invalid>
void AppendUtf16(Out& out, std::size_t count, UnitAt unit, Invalid invalid)
{
    for (std::size_t i = 0; i < count; ++i) {
        const char32_t u = unit(i);
        if (u < 0x80) {
            out.push_back(static_cast<char>(u));
            continue;
        }
        // A high surrogate pairs only with a low one right after it; a high one at the end, a high
        // one before anything else and a low one on its own all go to `invalid` below.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count) {
            const char32_t next = unit(i + 1);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                // For 0xD83D 0xDE00: (0x3D << 10) + 0x200 + 0x10000 = 0x1F600.
                AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (next - 0xDC00));
                ++i;
                continue;
            }
        }
        if (u >= 0xD800 && u <= 0xDFFF) {
            invalid(out);
            continue;
        }
        AppendUtf8(out, u);
    }
}

}  // namespace

TDetectedEncoding ChooseEncoding(std::string_view bytes, TEncodingChoice choice)
{
    switch (choice) {
    case TEncodingChoice::Auto:
        break;
    case TEncodingChoice::Cp932:
        return {TTextEncoding::Cp932, 0};
    case TEncodingChoice::Utf8:
        // A chosen UTF-8 has its mark skipped when there is one; its bytes are not tested here.
        return {TTextEncoding::Utf8, StartsWith(bytes, "\xEF\xBB\xBF") ? std::size_t{3} : 0};
    case TEncodingChoice::Utf16: {
        if (StartsWith(bytes, "\xFF\xFE"))
            return {TTextEncoding::Utf16LE, 2};
        if (StartsWith(bytes, "\xFE\xFF"))
            return {TTextEncoding::Utf16BE, 2};
        // ASCII characters put their zero byte second in little-endian
        // text, first in big-endian text.
        std::size_t zeroFirst = 0, zeroSecond = 0;
        // Only the first 4096 bytes are sampled, in pairs, and an odd last byte is left out.
        // "A\0B\0" counts two zeros in second place and reads as little-endian; equal counts, text
        // without zero bytes included, also give little-endian.
        for (std::size_t i = 0; i + 1 < std::min<std::size_t>(bytes.size(), 4096); i += 2) {
            zeroFirst += bytes[i] == '\0' ? 1 : 0;
            zeroSecond += bytes[i + 1] == '\0' ? 1 : 0;
        }
        return {zeroFirst > zeroSecond ? TTextEncoding::Utf16BE : TTextEncoding::Utf16LE, 0};
    }
    }
    // Reached only for Auto, since every other case returns.
    return DetectEncoding(bytes);
}

std::size_t DropInvalidUtf8(char* text, std::size_t size, TDroppedBytes& dropped)
{
    auto* const begin = reinterpret_cast<unsigned char*>(text);
    const unsigned char* const end = begin + size;
    const unsigned char* p = begin;
    unsigned char* out = begin;
    while (p < end) {
        const int length = CharacterLength(p, end);
        // The kept bytes slide down over the dropped ones, and the copy is skipped while nothing
        // has been dropped yet. "a\xFFb" keeps "ab" and returns 2, with Count 1 and FirstAt 1.
        if (length == 0) {
            if (dropped.Count++ == 0)
                dropped.FirstAt = static_cast<std::size_t>(out - begin);
            ++p;
            continue;
        }
        // memmove, because source and destination can overlap within one character once `out`
        // trails `p` by less than its length.
        if (out != p)
            std::memmove(out, p, static_cast<std::size_t>(length));
        out += length;
        p += length;
    }
    return static_cast<std::size_t>(out - begin);
}

std::size_t Utf16ToUtf8(std::string_view bytes, bool bigEndian, char* out, TDroppedBytes& dropped)
{
    TByteWriter writer{out};
    // FirstAt is set only at the first drop and measured in bytes written so far, so it is a
    // position in the UTF-8 output.
    const auto drop = [&dropped, out](const TByteWriter& at, std::uint64_t count) {
        if (dropped.Count == 0)
            dropped.FirstAt = static_cast<std::size_t>(at.at - out);
        dropped.Count += count;
    };
    AppendUtf16(
        writer, bytes.size() / 2,
        [&](std::size_t i) -> char32_t {
            const auto a = static_cast<unsigned char>(bytes[2 * i]);
            const auto b = static_cast<unsigned char>(bytes[2 * i + 1]);
            // Little-endian bytes 0x41 0x00 give the unit 0x0041; big-endian reads the same bytes
            // as 0x4100.
            return bigEndian ? (char32_t{a} << 8 | b) : (char32_t{b} << 8 | a);
        },
        [&](const TByteWriter& at) { drop(at, 2); });
    // A last odd byte forms no unit; it is counted after the conversion, at the end of the output.
    if (bytes.size() % 2 != 0)
        drop(writer, 1);
    return static_cast<std::size_t>(writer.at - out);
}

std::string ToUtf8(std::u16string_view text)
{
    std::string out;
    // Three bytes per unit is the most any unit needs: a lone unit takes up to three, and a pair
    // four bytes for its two units.
    out.reserve(text.size() * 3);
    AppendUtf16(
        out, text.size(), [&](std::size_t i) -> char32_t { return text[i]; },
        [](std::string& to) { AppendUtf8(to, Replacement); });
    return out;
}

const char* EncodingName(TTextEncoding encoding)
{
    switch (encoding) {
    case TTextEncoding::Cp932:
        return "Shift_JIS (CP932)";
    case TTextEncoding::Utf8:
        return "UTF-8";
    case TTextEncoding::Utf16LE:
        return "UTF-16 (LE)";
    case TTextEncoding::Utf16BE:
        return "UTF-16 (BE)";
    }
    // Reached only for a value outside the four enumerators.
    return "";
}

const char* EncodingShortName(TTextEncoding encoding)
{
    switch (encoding) {
    case TTextEncoding::Cp932:
        return "CP932";
    case TTextEncoding::Utf8:
        return "UTF-8";
    case TTextEncoding::Utf16LE:
    case TTextEncoding::Utf16BE:
        return "UTF-16";
    }
    return "";
}
