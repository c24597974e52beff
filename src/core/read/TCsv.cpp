#include "read/TCsv.h"

#include "read/AnsiCodePage.h"
#include "sys/HugePages.h"
#include "sys/TFileDescriptor.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// What a byte means to the reader before its neighbours are looked at.
enum TByteClass : unsigned char {
    kPlain,  // tab and printable ASCII except quote and comma: always cell content
    kQuote,
    kComma,
    kLineFeed,
    kReturn,  // carriage return: removed from the text, as if it were not there
    kControl,  // other control bytes (the zero byte too) and DEL: dropped
    kHigh,  // 0x80..0xFF: part of a double-byte character, half-width
            // katakana or dropped, by the filter state
};

constexpr std::array<TByteClass, 256> MakeByteClasses()
{
    std::array<TByteClass, 256> classes{};
    for (int b = 0; b < 256; ++b) {
        if (b == '\t' || (b >= 0x20 && b <= 0x7E))
            classes[b] = kPlain;
        else if (b < 0x80)
            classes[b] = kControl;
        else
            classes[b] = kHigh;
    }
    classes['"'] = kQuote;
    classes[','] = kComma;
    classes['\n'] = kLineFeed;
    classes['\r'] = kReturn;
    return classes;
}

constexpr std::array<TByteClass, 256> kByteClasses = MakeByteClasses();

constexpr bool IsLeadByte(unsigned char b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

constexpr bool IsHalfWidthKatakana(unsigned char b)
{
    return b >= 0xA1 && b <= 0xDF;
}

#if defined(__SSE2__)
// One bit for each of the 16 bytes at p that may be more than cell content:
// everything but printable ASCII other than quote and comma (so also the tab).
inline unsigned SpecialMask(const unsigned char* p)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Signed compare: bytes from 0x80 up count as below the space.
    const __m128i special =
        _mm_or_si128(_mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(0x20)), _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F))),
                     _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8(','))));
    return static_cast<unsigned>(_mm_movemask_epi8(special));
}
#endif

// Thrown through the walk when the progress hook asks to stop.
struct TReadStopped { };

// Where the progress hook stands across both passes.
struct TProgressCount {
    std::uint64_t done = 0;
    std::uint64_t total = 0;
};

// Calls the progress hook when the accepted bytes it allowed have passed.
template<bool kEnabled>
class TProgressBudget {
public:
    TProgressBudget(const TCsv::TProgress&, TProgressCount&) { }
    void Take(std::size_t) { }
};

template<>
class TProgressBudget<true> {
public:
    TProgressBudget(const TCsv::TProgress& progress, TProgressCount& count) : progress(progress), count(count) { }

    void Take(std::size_t accepted)
    {
        while (accepted >= left) {
            accepted -= left;
            count.done += left;
            const std::optional<std::size_t> further = progress(count.done, count.total);
            if (!further)
                throw TReadStopped();
            left = *further == std::numeric_limits<std::size_t>::max() ? *further : *further + 1;
        }
        left -= accepted;
        count.done += accepted;
    }

private:
    const TCsv::TProgress& progress;
    TProgressCount& count;
    std::size_t left = 1;  // accepted bytes until the next call
};

// Where a walk over the whole text ended up.
struct TWalkEnd {
    bool inQuotes = false;
    std::uint32_t lines = 0;  // line feeds seen, quoted ones included
    std::uint32_t quoteLine = 0;  // line feeds before the quote that opened the last quoted section
};

// Puts [begin, end) through the byte filter and the parse rules and tells the
// sink what each byte does:
//   Content(from, n)  n accepted bytes from `from` belong to the current cell;
//   EndCell()         a comma outside quotes ends the cell;
//   EndRow()          a line feed outside quotes ends the cell and the row;
//                     false ends the walk;
//   Dropped(line)     a byte that is no character was left out, on the line
//                     that `line` line feeds precede;
//   LoneLead()        the lead byte just handed over lost its trail byte to
//                     a dropped byte: it stands alone;
// and, where TSink::kTellsText is true,
//   Replaced(line)    a CP932 character that reads as one U+FFFD: a lead
//                     byte without its trail, or a pair whose code has no
//                     character;
//   LoneReturn(line)  a carriage return followed by no line feed.
// A last line that no line feed ends, with accepted bytes and outside quotes
// at the end of the text, ends with an EndRow() of its own.
//
// Only quotes, commas, line feeds, dropped bytes and bytes from 0x80 up
// change any state, so the plain bytes between them are found 16 at a time
// and handed over as whole runs; the progress budget counts a run at its end.
template<bool kProgress, class TSink>
class TWalk {
public:
    // utf8: the text is well-formed UTF-8 rather than CP932.
    TWalk(TSink& sink, const TCsv::TProgress& progress, TProgressCount& count, bool utf8)
        : sink(sink),
          budget(progress, count),
          utf8(utf8),
          pairs(TSink::kTellsText && !utf8 ? &Cp932AssignedPairs() : nullptr)
    {
    }

    TWalkEnd Run(const char* begin, const char* end)
    {
        const auto* p = reinterpret_cast<const unsigned char*>(begin);
        last = reinterpret_cast<const unsigned char*>(end);
        const unsigned char* run = p;  // start of the plain bytes not yet handed over
#if defined(__SSE2__)
        for (; last - p >= 16; p += 16) {
            for (unsigned mask = SpecialMask(p); mask != 0; mask &= mask - 1) {
                const unsigned char* const at = p + std::countr_zero(mask);
                if (at != run)
                    Plain(run, static_cast<std::size_t>(at - run));
                run = at + 1;
                if (!Special(at))
                    return End();
            }
        }
#endif
        for (; p != last; ++p) {
            if (kByteClasses[*p] == kPlain)
                continue;
            if (p != run)
                Plain(run, static_cast<std::size_t>(p - run));
            run = p + 1;
            if (!Special(p))
                return End();
        }
        if (run != last)
            Plain(run, static_cast<std::size_t>(last - run));
        EndLead();
        if (rowStarted && !inQuotes)
            sink.EndRow();
        return End();
    }

private:
    TWalkEnd End() const
    {
        return TWalkEnd{inQuotes, lines, quoteLine};
    }

    // A pending lead byte meets a byte that is not from 0x80 up: the byte is
    // its trail when it may be one, otherwise the lead byte stands alone.
    void EndLead(const unsigned char* next = nullptr)
    {
        if constexpr (TSink::kTellsText) {
            if (lead && pairs != nullptr &&
                !(next != nullptr && *next >= 0x40 && *next <= 0x7E && IsAssignedPair(*pairs, leadByte, *next)))
                sink.Replaced(lines);
        }
    }

    // The byte after a lead byte is dropped: the lead byte stands alone.
    void DropAfterLead()
    {
        if (lead && !utf8) {
            sink.LoneLead();
            EndLead();
        }
    }

    void Plain(const unsigned char* from, std::size_t n)
    {
        EndLead(from);
        sink.Content(reinterpret_cast<const char*>(from), n);
        lead = false;
        atCellStart = false;
        rowStarted = true;
        budget.Take(n);
    }

    // False when the walk ends here.
    [[gnu::always_inline]] bool Special(const unsigned char* at)
    {
        const unsigned char b = *at;
        const char* const bytes = reinterpret_cast<const char*>(at);
        switch (kByteClasses[b]) {
        case kPlain:
            Plain(at, 1);
            return true;
        case kQuote:
            // A quote opens or closes a quoted section; it is content only
            // when it reopens one inside a cell that has begun.
            EndLead();
            inQuotes = !inQuotes;
            if (inQuotes) {
                quoteLine = lines;
                if (!atCellStart)
                    sink.Content(bytes, 1);
            }
            lead = false;
            atCellStart = false;
            break;
        case kComma:
            EndLead();
            lead = false;
            if (inQuotes) {
                sink.Content(bytes, 1);
            } else {
                sink.EndCell();
                atCellStart = true;
            }
            break;
        case kLineFeed:
            EndLead();
            lead = false;
            ++lines;
            if (inQuotes) {
                sink.Content(bytes, 1);
            } else {
                atCellStart = true;
                rowStarted = false;
                if (!sink.EndRow()) {
                    budget.Take(1);
                    return false;
                }
                budget.Take(1);
                return true;
            }
            break;
        case kReturn:
            // Leaves even the filter state alone; one that no line feed
            // follows (directly or after more returns) ends no line.
            if constexpr (TSink::kTellsText) {
                if (at + 1 == last || (at[1] != '\n' && at[1] != '\r'))
                    sink.LoneReturn(lines);
            }
            return true;
        case kHigh:
            // After a lead byte 0x80..0xFC is its trail byte; otherwise a
            // lead byte starts a double-byte character and 0xA1..0xDF is
            // one of its own (half-width katakana). Anything else is
            // dropped in CP932; in UTF-8 every such byte belongs to a
            // character, and the CP932 states, which decide nothing else,
            // only pass it on.
            if (lead ? b <= 0xFC : IsLeadByte(b)) {
                if constexpr (TSink::kTellsText) {
                    if (lead && pairs != nullptr && !IsAssignedPair(*pairs, leadByte, b))
                        sink.Replaced(lines);
                }
                leadByte = b;
                lead = !lead;
            } else if (!lead && IsHalfWidthKatakana(b)) {
                // a character of one byte; the filter state stays none
            } else if (utf8) {
                lead = false;
            } else {
                DropAfterLead();
                lead = false;
                sink.Dropped(lines);
                return true;
            }
            sink.Content(bytes, 1);
            atCellStart = false;
            break;
        case kControl:
            DropAfterLead();
            lead = false;
            sink.Dropped(lines);
            return true;
        }
        rowStarted = true;
        budget.Take(1);
        return true;
    }

    TSink& sink;
    TProgressBudget<kProgress> budget;
    const bool utf8;
    const TCp932PairTable* const pairs;  // where replacement characters are told
    const unsigned char* last = nullptr;  // the end of the text
    bool lead = false;  // the previous accepted byte opened a double-byte character
    unsigned char leadByte = 0;  // that byte
    bool inQuotes = false;
    bool atCellStart = true;
    bool rowStarted = false;  // accepted bytes since the last row ended
    std::uint32_t lines = 0;
    std::uint32_t quoteLine = 0;
};

template<class TSink>
TWalkEnd Walk(const char* begin, const char* end, bool utf8, TSink& sink, const TCsv::TProgress& progress,
              TProgressCount& count)
{
    if (progress)
        return TWalk<true, TSink>(sink, progress, count, utf8).Run(begin, end);
    return TWalk<false, TSink>(sink, progress, count, utf8).Run(begin, end);
}

// Counts rows, the widest row, the longest cell, the rows whose width
// differs from the first row's, and the dropped bytes.
class TMeasureSink {
public:
    static constexpr bool kTellsText = true;
    void Content(const char*, std::size_t n)
    {
        cellLength += static_cast<std::uint32_t>(n);
        longestCell = std::max(longestCell, cellLength);
    }
    void EndCell()
    {
        ++cellsInLine;
        widestRow = std::max(widestRow, cellsInLine);
        cellLength = 0;
    }
    bool EndRow()
    {
        EndCell();
        if (rows == 0) {
            headerCells = cellsInLine;
        } else if (cellsInLine < headerCells) {
            if (shorterRows++ == 0)
                firstShorterRow = rows;
        } else if (cellsInLine > headerCells) {
            if (longerRows++ == 0)
                firstLongerRow = rows;
        }
        ++rows;
        cellsInLine = 0;
        return true;
    }
    void Dropped(std::uint32_t line)
    {
        if (droppedBytes++ == 0)
            firstDroppedLine = line;
    }
    void LoneLead() { }
    void Replaced(std::uint32_t line)
    {
        if (replaced++ == 0)
            firstReplacedLine = line;
    }
    void LoneReturn(std::uint32_t line)
    {
        if (loneReturns++ == 0)
            firstLoneReturnLine = line;
    }

    std::uint32_t rows = 0;
    std::uint32_t widestRow = 0;
    std::uint32_t longestCell = 0;
    std::uint32_t headerCells = 0;
    std::uint32_t shorterRows = 0;
    std::uint32_t firstShorterRow = 0;  // row index from 0
    std::uint32_t longerRows = 0;
    std::uint32_t firstLongerRow = 0;
    std::uint64_t droppedBytes = 0;
    std::uint32_t firstDroppedLine = 0;  // line feeds before it
    std::uint64_t replaced = 0;
    std::uint32_t firstReplacedLine = 0;  // line feeds before it
    std::uint64_t loneReturns = 0;
    std::uint32_t firstLoneReturnLine = 0;  // line feeds before it

private:
    std::uint32_t cellsInLine = 0;
    std::uint32_t cellLength = 0;
};

// memmove for a destination below the source, without a call for the short
// runs that most cells are: every load happens before the first store.
inline void MoveDown(char* to, const char* from, std::size_t n)
{
    if (n > 16) {
        std::memmove(to, from, n);
    } else if (n >= 8) {
        std::uint64_t head, tail;
        std::memcpy(&head, from, 8);
        std::memcpy(&tail, from + n - 8, 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + n - 8, &tail, 8);
    } else if (n >= 4) {
        std::uint32_t head, tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + n - 4, 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + n - 4, &tail, 4);
    } else {
        for (std::size_t i = 0; i < n; ++i)
            to[i] = from[i];
    }
}

// Copies n bytes in blocks of 16 to a destination at least 16 bytes below
// the source. It reads and writes up to 15 bytes past the run: the reads stay
// in the buffer's slack, the writes only reach bytes already read.
inline void CopyBlocks(char* to, const char* from, std::size_t n)
{
    for (std::size_t i = 0; i < n; i += 16) {
        char block[16];
        std::memcpy(block, from + i, 16);
        std::memcpy(to + i, block, 16);
    }
}

// Writes the cells over the text they come from: the write position never
// passes the read position, since every stored byte and every terminator
// stands for at least one byte read, except the terminator of a last line
// that no line feed ends, which takes one byte of the slack.
class TFillSink {
public:
    static constexpr bool kTellsText = false;

    TFillSink(char* arena, std::vector<std::uint32_t>& rowStart) : arena(arena), out(arena), rowStart(rowStart) { }

    void Content(const char* from, std::size_t n)
    {
        if (from - out >= 16)
            CopyBlocks(out, from, n);
        else if (from != out)
            MoveDown(out, from, n);
        out += n;
    }
    void EndCell() { *out++ = '\0'; }
    bool EndRow()
    {
        *out++ = '\0';
        rowStart[++row] = Offset();
        return row + 1 < rowStart.size();
    }
    void Dropped(std::uint32_t) { }
    // The lone lead byte becomes 0x80, a byte that is no character on its
    // own, so that it reads as one U+FFFD and pairs with nothing after it.
    void LoneLead() { out[-1] = '\x80'; }
    void Replaced(std::uint32_t) { }
    void LoneReturn(std::uint32_t) { }

    // Bytes the cells take.
    std::size_t Used() const { return static_cast<std::size_t>(out - arena); }

private:
    std::uint32_t Offset() const { return static_cast<std::uint32_t>(out - arena); }

    char* const arena;
    char* out;
    std::vector<std::uint32_t>& rowStart;
    std::size_t row = 0;
};

constexpr char kEmptyCell[] = "";

// Bytes behind the text: room for the terminator of a last line that no
// line feed ends, and for the block copies of the filling pass.
constexpr std::size_t kSlack = 16;

// Texts of this many bytes or more are refused.
constexpr std::size_t kMaxTextSize = std::numeric_limits<std::uint32_t>::max();

TCsvLoadResult FromSystemError(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return {TCsvLoadError::NotFound, error};
    case EISDIR:
        return {TCsvLoadError::IsFolder, error};
    case EACCES:
    case EPERM:
        return {TCsvLoadError::NoPermission, error};
    case ENXIO:  // a socket, or a device with nothing behind it
        return {TCsvLoadError::NotRegularFile, error};
    case EFBIG:
    case EOVERFLOW:
        return {TCsvLoadError::TooLarge, error};
    default:
        return {TCsvLoadError::ReadError, error};
    }
}

// Whether bytes other than carriage returns follow the last line feed.
bool EndsInsideALine(const char* text, std::size_t size)
{
    for (std::size_t i = size; i > 0; --i) {
        if (text[i - 1] == '\n')
            return false;
        if (text[i - 1] != '\r')
            return true;
    }
    return false;
}

// Room for a large text is taken in whole huge pages where the system offers
// them: touching 100 MB in 4 KiB pages costs more than reading it.
char* AllocateBytes(std::size_t size)
{
    return static_cast<char*>(AllocateHugePageBacked(size));
}

}  // namespace

void TCsv::TFreeBytes::operator()(char* bytes) const
{
    std::free(bytes);
}

TCsv::TCsv() = default;

TCsv::~TCsv() = default;

void TCsv::Clear()
{
    rowCount = 0;
    colCount = 0;
    cellSize = 0;
    arena.reset();
    textSize = 0;
    textStart = 0;
    decodeDropped = TDroppedBytes();
    rowStart.clear();
    rowStart.shrink_to_fit();
    account = TReadAccount();
    loaded = false;
}

TCsvLoadResult TCsv::Load(const char* fileName, const TProgress& progress, TSources sources)
{
    if (loaded || rowCount != 0 || colCount != 0 || cellSize != 0 || arena)
        return {TCsvLoadError::AlreadyLoaded};
    if (fileName == nullptr || *fileName == '\0')
        return {TCsvLoadError::NotFound, ENOENT};
    // Without O_NONBLOCK opening a named pipe waits for a writer, for ever
    // if none comes; reads clear it again.
    const TFileDescriptor file(::open(fileName, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.Get() < 0)
        return FromSystemError(errno);
    return Read(file.Get(), sources, progress);
}

TCsvLoadResult TCsv::LoadDescriptor(int fd, const TProgress& progress)
{
    if (loaded || rowCount != 0 || colCount != 0 || cellSize != 0 || arena)
        return {TCsvLoadError::AlreadyLoaded};
    return Read(fd, TSources::Any, progress);
}

TCsvLoadResult TCsv::Read(int fd, TSources sources, const TProgress& progress)
{
    try {
        TCsvLoadResult read = ReadText(fd, sources);
        if (read)
            read = Decode();
        if (!read) {
            Clear();
            return read;
        }
        Measure(progress);
        rowStart.assign(static_cast<std::size_t>(rowCount) + 1, 0);
        Fill(progress);
    } catch (const TReadStopped&) {
        Clear();
        return {TCsvLoadError::Cancelled};
    } catch (...) {
        Clear();
        throw;
    }
    loaded = true;
    return {};
}

// The text of a regular file (as long as it was when opened), or of anything
// else read to its end, with kSlack spare bytes behind it.
TCsvLoadResult TCsv::ReadText(int fd, TSources sources)
{
    struct stat status { };
    if (::fstat(fd, &status) != 0)
        return FromSystemError(errno);
    if (S_ISDIR(status.st_mode))
        return {TCsvLoadError::IsFolder, EISDIR};
    const bool regular = S_ISREG(status.st_mode);
    if (!regular && sources == TSources::RegularFiles)
        return {TCsvLoadError::NotRegularFile};
    if (const int flags = ::fcntl(fd, F_GETFL); flags >= 0 && (flags & O_NONBLOCK) != 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (!regular)
        return ReadStream(fd);

    // Offsets into the text, and the longest cell plus its terminator, are
    // 32-bit counts.
    if (status.st_size < 0 || static_cast<std::uint64_t>(status.st_size) >= kMaxTextSize)
        return {TCsvLoadError::TooLarge};
    const auto size = static_cast<std::size_t>(status.st_size);
    arena.reset(AllocateBytes(size + kSlack));
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, arena.get() + got, size - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return FromSystemError(errno);
        }
        if (n == 0)
            break;  // the file shrank: take what is there
        got += static_cast<std::size_t>(n);
    }
    textSize = got;
    return {};
}

// A pipe or a device has no size to go by: the buffer grows as bytes come.
TCsvLoadResult TCsv::ReadStream(int fd)
{
    std::size_t capacity = 64 * 1024;
    arena.reset(static_cast<char*>(std::malloc(capacity + kSlack)));
    if (!arena)
        throw std::bad_alloc();
    std::size_t got = 0;
    while (true) {
        if (got == capacity) {
            if (capacity >= kMaxTextSize)
                return {TCsvLoadError::TooLarge};
            const std::size_t larger = std::min<std::size_t>(capacity * 2, kMaxTextSize);
            char* grown = static_cast<char*>(std::realloc(arena.get(), larger + kSlack));
            if (grown == nullptr)
                throw std::bad_alloc();
            static_cast<void>(arena.release());
            arena.reset(grown);
            capacity = larger;
        }
        const ssize_t n = ::read(fd, arena.get() + got, capacity - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return FromSystemError(errno);
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    if (got >= kMaxTextSize)
        return {TCsvLoadError::TooLarge};
    textSize = got;
    return {};
}

// Turns the file's bytes into the text the walk reads: CP932 as it is;
// UTF-8 behind its byte-order mark, without the bytes that are no character;
// UTF-16 as UTF-8.
TCsvLoadResult TCsv::Decode()
{
    const std::string_view bytes(arena.get(), textSize);
    const TDetectedEncoding found = ChooseEncoding(bytes, encodingChoice);
    account.Encoding = found.Encoding;
    account.Bytes = textSize;
    account.LooksLikeUtf8 = found.LooksLikeUtf8;
    switch (found.Encoding) {
    case TTextEncoding::Cp932:
        break;
    case TTextEncoding::Utf8:
        textStart = found.MarkLength;
        textSize -= textStart;
        // Detection without a mark may have found the whole text well-formed.
        if (encodingChoice != TEncodingChoice::Auto || found.MarkLength != 0 || found.HasStrayBytes)
            textSize = DropInvalidUtf8(arena.get() + textStart, textSize, decodeDropped);
        break;
    case TTextEncoding::Utf16LE:
    case TTextEncoding::Utf16BE: {
        const std::string_view units = bytes.substr(found.MarkLength);
        std::unique_ptr<char[], TFreeBytes> utf8(AllocateBytes(Utf8RoomForUtf16(units.size()) + kSlack));
        textSize = Utf16ToUtf8(units, found.Encoding == TTextEncoding::Utf16BE, utf8.get(), decodeDropped);
        arena = std::move(utf8);
        if (textSize >= kMaxTextSize)
            return {TCsvLoadError::TooLarge};
        break;
    }
    }
    return {};
}

const char* TCsv::Text() const
{
    return arena.get() + textStart;
}

void TCsv::Measure(const TProgress& progress)
{
    TMeasureSink sink;
    TProgressCount count{0, 2 * std::uint64_t{textSize}};
    const TWalkEnd end = Walk(Text(), Text() + textSize, CellsAreUtf8(), sink, progress, count);
    rowCount = sink.rows;
    colCount = sink.widestRow;
    cellSize = sink.longestCell + 1;

    account.Rows = rowCount;
    account.Columns = colCount;
    account.DroppedBytes = sink.droppedBytes + decodeDropped.Count;
    account.FirstDroppedByteLine = sink.droppedBytes != 0 ? sink.firstDroppedLine + 1 : 0;
    if (decodeDropped.Count != 0) {
        const auto line = static_cast<std::uint32_t>(std::count(Text(), Text() + decodeDropped.FirstAt, '\n')) + 1;
        if (account.FirstDroppedByteLine == 0 || line < account.FirstDroppedByteLine)
            account.FirstDroppedByteLine = line;
    }
    if (end.inQuotes) {
        account.UnclosedQuoteLine = end.quoteLine + 1;
        account.UnclosedQuoteLines = end.lines - end.quoteLine + (EndsInsideALine(Text(), textSize) ? 1 : 0);
    }
    account.ReplacedCharacters = sink.replaced;
    account.FirstReplacedCharacterLine = sink.replaced != 0 ? sink.firstReplacedLine + 1 : 0;
    account.LoneReturns = sink.loneReturns;
    account.FirstLoneReturnLine = sink.loneReturns != 0 ? sink.firstLoneReturnLine + 1 : 0;
    account.ShorterRows = sink.shorterRows;
    account.FirstShorterRow = sink.shorterRows != 0 ? sink.firstShorterRow + 1 : 0;
    account.LongerRows = sink.longerRows;
    account.FirstLongerRow = sink.longerRows != 0 ? sink.firstLongerRow + 1 : 0;
}

void TCsv::Fill(const TProgress& progress)
{
    TFillSink sink(arena.get(), rowStart);
    // The second pass counts from the first's share of the total.
    TProgressCount count{textSize, 2 * std::uint64_t{textSize}};
    if (rowCount != 0)
        Walk(Text(), Text() + textSize, CellsAreUtf8(), sink, progress, count);
    const std::size_t used = sink.Used();
    // The text is gone now; give back what the cells do not need when that
    // is much (dropped bytes, text after a quote that was never closed).
    if (used < textSize / 2) {
        std::unique_ptr<char[], TFreeBytes> fitted(AllocateBytes(used));
        std::memcpy(fitted.get(), arena.get(), used);
        arena = std::move(fitted);
    }
    textSize = 0;
    textStart = 0;
}

void TCsv::SetEncoding(TEncodingChoice choice)
{
    encodingChoice = choice;
}

bool TCsv::CellsAreUtf8() const
{
    return account.Encoding != TTextEncoding::Cp932;
}

const TReadAccount& TCsv::GetAccount() const
{
    return account;
}

std::uint32_t TCsv::GetRowCount() const
{
    return rowCount;
}

std::uint32_t TCsv::GetColCount() const
{
    return colCount;
}

std::uint32_t TCsv::GetCellSize() const
{
    return cellSize;
}

const char* TCsv::GetCell(std::uint32_t row, std::uint32_t col) const
{
    if (row >= rowCount || col >= colCount)
        return nullptr;
    const char* cell = arena.get() + rowStart[row];
    const char* const end = arena.get() + rowStart[row + 1];
    for (std::uint32_t c = 0; c < col && cell != end; ++c)
        cell += std::strlen(cell) + 1;
    return cell != end ? cell : kEmptyCell;
}

std::vector<std::string> TCsv::GetRow(int row) const
{
    std::vector<std::string> cells;
    if (row < 0 || static_cast<std::uint32_t>(row) >= rowCount)
        return cells;
    cells.reserve(colCount);
    const char* cell = arena.get() + rowStart[static_cast<std::size_t>(row)];
    const char* const end = arena.get() + rowStart[static_cast<std::size_t>(row) + 1];
    while (cell != end) {
        const std::size_t length = std::strlen(cell);
        cells.emplace_back(cell, length);
        cell += length + 1;
    }
    cells.resize(colCount);
    return cells;
}

std::uint32_t TCsv::GetRowView(std::uint32_t row, std::vector<std::string_view>& cells) const
{
    cells.clear();
    if (row >= rowCount)
        return 0;
    const char* cell = arena.get() + rowStart[row];
    const char* const end = arena.get() + rowStart[static_cast<std::size_t>(row) + 1];
    while (cell != end) {
        const std::size_t length = std::strlen(cell);
        cells.emplace_back(cell, length);
        cell += length + 1;
    }
    const auto stored = static_cast<std::uint32_t>(cells.size());
    cells.resize(colCount);
    return stored;
}

std::string_view TCsv::GetRowText(std::uint32_t row) const
{
    if (row >= rowCount)
        return {};
    return {arena.get() + rowStart[row], rowStart[static_cast<std::size_t>(row) + 1] - rowStart[row]};
}
