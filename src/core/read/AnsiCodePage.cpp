#include "read/AnsiCodePage.h"

#include <iconv.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <stdexcept>

// glibc's CP932 table is used as it is: 0x5C and 0x7E stay the ASCII
// backslash and tilde, 0x8160 reads as U+FF5E (and U+301C, the wave dash,
// writes as 0x8160), U+00A5 and U+203E write as 0x5C and 0x7E. Codes that
// appear twice in the table (the NEC and IBM copies of the extension
// characters) read as the same character and write back as one of them, so
// text read from CP932 always writes back to bytes that read as the same text.

namespace {

constexpr const char* kUtf16 = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
constexpr const char* kCodePage = "CP932";
constexpr char16_t kReplacementChar = u'\uFFFD';
constexpr char kUnmappableByte = '?';

// One pair of descriptors per thread: iconv_t carries conversion state and
// must not be shared between threads.
class TIconvPair {
public:
    TIconvPair() : toUtf16(iconv_open(kUtf16, kCodePage)), toAnsi(iconv_open(kCodePage, kUtf16)) { }
    ~TIconvPair()
    {
        if (toUtf16 != invalid())
            iconv_close(toUtf16);
        if (toAnsi != invalid())
            iconv_close(toAnsi);
    }
    TIconvPair(const TIconvPair&) = delete;
    TIconvPair& operator=(const TIconvPair&) = delete;

    iconv_t ToUtf16() const { return Checked(toUtf16); }
    iconv_t ToAnsi() const { return Checked(toAnsi); }

private:
    static iconv_t invalid() { return reinterpret_cast<iconv_t>(-1); }
    static iconv_t Checked(iconv_t cd)
    {
        if (cd == invalid())
            throw std::runtime_error("CP932 conversion is not available (iconv)");
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        return cd;
    }

    iconv_t toUtf16;
    iconv_t toAnsi;
};

TIconvPair& Descriptors()
{
    thread_local TIconvPair pair;
    return pair;
}

bool IsAscii(unsigned char c)
{
    return c < 0x80;
}

bool IsLeadByte(unsigned char c)
{
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

bool IsTrailByte(unsigned char c)
{
    return c >= 0x40 && c <= 0xFC && c != 0x7F;
}

bool IsHighSurrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

bool IsLowSurrogate(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

}  // namespace

std::u16string AnsiToUtf16(std::string_view bytes)
{
    const auto firstNonAscii =
        std::find_if(bytes.begin(), bytes.end(), [](char c) { return !IsAscii(static_cast<unsigned char>(c)); });
    const std::size_t asciiPrefix = static_cast<std::size_t>(firstNonAscii - bytes.begin());

    // Every byte gives at most one UTF-16 unit (a double-byte character gives
    // one, a bad byte or pair one U+FFFD), so the input length bounds the output.
    std::u16string out(bytes.size(), u'\0');
    std::copy(bytes.begin(), firstNonAscii, out.begin());
    if (asciiPrefix == bytes.size())
        return out;

    iconv_t cd = Descriptors().ToUtf16();
    // A trail byte may lie in the ASCII range, so the rest goes through iconv whole.
    char* in = const_cast<char*>(bytes.data()) + asciiPrefix;
    std::size_t inLeft = bytes.size() - asciiPrefix;
    char* outPtr = reinterpret_cast<char*>(out.data() + asciiPrefix);
    std::size_t outLeft = (bytes.size() - asciiPrefix) * sizeof(char16_t);
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1))
            break;
        if (errno != EILSEQ && errno != EINVAL)
            throw std::runtime_error("CP932 to UTF-16 conversion failed");
        // One U+FFFD for a lead and a trail byte whose code has no
        // character, so that the trail byte does not pair with the next
        // byte; for any other invalid byte, or a lead byte cut off by the
        // end, one U+FFFD for the byte alone.
        std::copy_n(reinterpret_cast<const char*>(&kReplacementChar), sizeof(char16_t), outPtr);
        outPtr += sizeof(char16_t);
        outLeft -= sizeof(char16_t);
        const std::size_t skip = inLeft >= 2 && IsLeadByte(static_cast<unsigned char>(in[0])) &&
                IsTrailByte(static_cast<unsigned char>(in[1]))
            ? 2
            : 1;
        in += skip;
        inLeft -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    out.resize(static_cast<std::size_t>(reinterpret_cast<char16_t*>(outPtr) - out.data()));
    return out;
}

std::string Utf16ToAnsi(std::u16string_view text, std::uint64_t* unmappable)
{
    const auto firstNonAscii = std::find_if(text.begin(), text.end(), [](char16_t c) { return c >= 0x80; });
    const std::size_t asciiPrefix = static_cast<std::size_t>(firstNonAscii - text.begin());

    // Every UTF-16 unit gives at most two bytes.
    std::string out(text.size() * 2, '\0');
    std::transform(text.begin(), firstNonAscii, out.begin(), [](char16_t c) { return static_cast<char>(c); });
    if (asciiPrefix == text.size()) {
        out.resize(text.size());
        return out;
    }

    iconv_t cd = Descriptors().ToAnsi();
    char* in = reinterpret_cast<char*>(const_cast<char16_t*>(text.data() + asciiPrefix));
    std::size_t inLeft = (text.size() - asciiPrefix) * sizeof(char16_t);
    char* outPtr = out.data() + asciiPrefix;
    std::size_t outLeft = out.size() - asciiPrefix;
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1))
            break;
        if (errno != EILSEQ && errno != EINVAL)
            throw std::runtime_error("UTF-16 to CP932 conversion failed");
        // A character CP932 lacks, a lone surrogate or one cut off by the end:
        // one '?' for the whole character.
        const char16_t* unit = reinterpret_cast<const char16_t*>(in);
        std::size_t skip = sizeof(char16_t);
        if (inLeft >= 2 * sizeof(char16_t) && IsHighSurrogate(unit[0]) && IsLowSurrogate(unit[1]))
            skip = 2 * sizeof(char16_t);
        skip = std::min(skip, inLeft);
        *outPtr++ = kUnmappableByte;
        --outLeft;
        if (unmappable != nullptr)
            ++*unmappable;
        in += skip;
        inLeft -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    out.resize(static_cast<std::size_t>(outPtr - out.data()));
    return out;
}

const TCp932PairTable& Cp932AssignedPairs()
{
    static const TCp932PairTable table = [] {
        TCp932PairTable assigned{};
        const iconv_t cd = iconv_open(kUtf16, kCodePage);
        if (cd == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error("CP932 conversion is not available (iconv)");
        for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
            if (!IsLeadByte(static_cast<unsigned char>(lead)))
                continue;
            for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
                if (!IsTrailByte(static_cast<unsigned char>(trail)))
                    continue;
                char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                char16_t out[2];
                char* inPtr = in;
                char* outPtr = reinterpret_cast<char*>(out);
                std::size_t inLeft = 2, outLeft = sizeof out;
                iconv(cd, nullptr, nullptr, nullptr, nullptr);
                if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1) && inLeft == 0) {
                    const unsigned code = lead * 256 + trail;
                    assigned[code / 64] |= std::uint64_t{1} << (code % 64);
                }
            }
        }
        iconv_close(cd);
        return assigned;
    }();
    return table;
}
