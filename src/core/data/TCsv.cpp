#include "data/TCsv.h"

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
    kPlain,     // tab and printable ASCII except quote and comma: always cell content
    kQuote,
    kComma,
    kLineFeed,
    kReturn,    // carriage return: removed from the text, as if it were not there
    kControl,   // other control bytes and DEL: dropped
    kHigh,      // 0x80..0xFE: a lead byte, a trail byte or dropped, by the filter state
    kStop,      // 0xFF: dropped while measuring, ends the filling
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
    classes[0xFF] = kStop;
    return classes;
}

constexpr std::array<TByteClass, 256> kByteClasses = MakeByteClasses();

constexpr bool IsLeadByte(unsigned char b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

#if defined(__SSE2__)
// One bit for each of the 16 bytes at p that may be more than cell content:
// everything but printable ASCII other than quote and comma (so also the tab).
inline unsigned SpecialMask(const unsigned char* p)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Signed compare: bytes from 0x80 up count as below the space.
    const __m128i special = _mm_or_si128(
        _mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(0x20)), _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F))),
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8(','))));
    return static_cast<unsigned>(_mm_movemask_epi8(special));
}
#endif

// Calls the callback when the accepted bytes it allowed have passed.
template <bool kEnabled>
class TYieldBudget {
public:
    explicit TYieldBudget(const TCsv::TYield&) {}
    void Take(std::size_t) {}
};

template <>
class TYieldBudget<true> {
public:
    explicit TYieldBudget(const TCsv::TYield& yield) : yield(yield) {}

    void Take(std::size_t accepted)
    {
        while (accepted >= left) {
            accepted -= left;
            const std::size_t further = yield();
            left = further == std::numeric_limits<std::size_t>::max() ? further : further + 1;
        }
        left -= accepted;
    }

private:
    const TCsv::TYield& yield;
    std::size_t left = 1;  // accepted bytes until the next call
};

// Puts [begin, end) through the byte filter and the parse rules and tells the
// sink what each accepted byte does:
//   Content(from, n)  n bytes from `from` belong to the current cell;
//   EndCell()         a comma outside quotes ends the cell;
//   EndRow()          a line feed outside quotes ends the cell and the row;
//                     false ends the walk.
// A 0xFF byte ends the walk when the sink's kStopsAtFF is true.
//
// Only quotes, commas, line feeds, dropped bytes and bytes from 0x80 up
// change any state, so the plain bytes between them are found 16 at a time
// and handed over as whole runs; the yield budget counts a run at its end.
template <bool kYield, class TSink>
class TWalk {
public:
    TWalk(TSink& sink, const TCsv::TYield& yield) : sink(sink), budget(yield) {}

    void Run(const char* begin, const char* end)
    {
        const auto* p = reinterpret_cast<const unsigned char*>(begin);
        const auto* const last = reinterpret_cast<const unsigned char*>(end);
        const unsigned char* run = p;  // start of the plain bytes not yet handed over
#if defined(__SSE2__)
        for (; last - p >= 16; p += 16) {
            for (unsigned mask = SpecialMask(p); mask != 0; mask &= mask - 1) {
                const unsigned char* const at = p + std::countr_zero(mask);
                if (at != run)
                    Plain(run, static_cast<std::size_t>(at - run));
                run = at + 1;
                if (!Special(at))
                    return;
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
                return;
        }
        if (run != last)
            Plain(run, static_cast<std::size_t>(last - run));
    }

private:
    void Plain(const unsigned char* from, std::size_t n)
    {
        sink.Content(reinterpret_cast<const char*>(from), n);
        lead = false;
        atCellStart = false;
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
            inQuotes = !inQuotes;
            if (inQuotes && !atCellStart)
                sink.Content(bytes, 1);
            lead = false;
            atCellStart = false;
            break;
        case kComma:
            lead = false;
            if (inQuotes) {
                sink.Content(bytes, 1);
            } else {
                sink.EndCell();
                atCellStart = true;
            }
            break;
        case kLineFeed:
            lead = false;
            if (inQuotes) {
                sink.Content(bytes, 1);
            } else {
                atCellStart = true;
                if (!sink.EndRow()) {
                    budget.Take(1);
                    return false;
                }
            }
            break;
        case kReturn:
            return true;  // leaves even the filter state alone
        case kStop:
            if constexpr (TSink::kStopsAtFF)
                return false;
            lead = false;
            return true;
        case kHigh:
            // In a double-byte character 0x80..0xFC is its trail byte;
            // otherwise a lead byte starts one, and anything else is dropped.
            if (lead ? b <= 0xFC : IsLeadByte(b)) {
                lead = !lead;
                sink.Content(bytes, 1);
                atCellStart = false;
                break;
            }
            lead = false;
            return true;
        case kControl:
            lead = false;
            return true;
        }
        budget.Take(1);
        return true;
    }

    TSink& sink;
    TYieldBudget<kYield> budget;
    bool lead = false;  // the previous accepted byte opened a double-byte character
    bool inQuotes = false;
    bool atCellStart = true;
};

template <class TSink>
void Walk(const char* begin, const char* end, TSink& sink, const TCsv::TYield& yield)
{
    if (yield)
        TWalk<true, TSink>(sink, yield).Run(begin, end);
    else
        TWalk<false, TSink>(sink, yield).Run(begin, end);
}

// Counts rows, the widest row and the longest cell.
class TMeasureSink {
public:
    static constexpr bool kStopsAtFF = false;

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
        ++rows;
        cellsInLine = 0;
        return true;
    }

    std::uint32_t rows = 0;
    std::uint32_t widestRow = 0;
    std::uint32_t longestCell = 0;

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
// stands for at least one byte read.
class TFillSink {
public:
    static constexpr bool kStopsAtFF = true;

    TFillSink(char* arena, std::vector<std::uint32_t>& rowStart)
        : arena(arena), out(arena), rowStart(rowStart)
    {
    }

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

    // After the walk: closes a row that a 0xFF byte cut short; the rows
    // after it hold no cells.
    std::size_t Finish()
    {
        if (row + 1 < rowStart.size()) {
            *out++ = '\0';
            std::fill(rowStart.begin() + static_cast<std::ptrdiff_t>(row) + 1, rowStart.end(), Offset());
        }
        return static_cast<std::size_t>(out - arena);
    }

private:
    std::uint32_t Offset() const { return static_cast<std::uint32_t>(out - arena); }

    char* const arena;
    char* out;
    std::vector<std::uint32_t>& rowStart;
    std::size_t row = 0;
};

constexpr char kEmptyCell[] = "";

// Bytes behind the text: room for a terminator that a cut-short row needs,
// and for the block copies of the filling pass.
constexpr std::size_t kSlack = 16;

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
    rowStart.clear();
    rowStart.shrink_to_fit();
    loaded = false;
}

bool TCsv::Load(const char* fileName, const TYield& yield)
{
    if (loaded || rowCount != 0 || colCount != 0 || cellSize != 0 || arena)
        return false;
    try {
        if (!ReadText(fileName)) {
            Clear();
            return false;
        }
    } catch (...) {
        Clear();
        return false;
    }
    try {
        Measure(yield);
        rowStart.assign(static_cast<std::size_t>(rowCount) + 1, 0);
        Fill(yield);
    } catch (...) {
        Clear();
        throw;
    }
    loaded = true;
    return true;
}

// The file's bytes up to its first zero byte, with kSlack spare bytes behind them.
bool TCsv::ReadText(const char* fileName)
{
    if (fileName == nullptr)
        return false;
    const TFileDescriptor file(::open(fileName, O_RDONLY | O_CLOEXEC));
    if (file.Get() < 0)
        return false;
    struct stat status {};
    if (::fstat(file.Get(), &status) != 0 || S_ISDIR(status.st_mode))
        return false;
    // Offsets into the text, and the longest cell plus its terminator, are
    // 32-bit counts.
    if (status.st_size < 0 || static_cast<std::uint64_t>(status.st_size) >= std::numeric_limits<std::uint32_t>::max())
        return false;

    const auto size = static_cast<std::size_t>(status.st_size);
    arena.reset(AllocateBytes(size + kSlack));
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(file.Get(), arena.get() + got, size - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            break;  // the file shrank: take what is there
        got += static_cast<std::size_t>(n);
    }
    const void* zero = std::memchr(arena.get(), '\0', got);
    textSize = zero != nullptr ? static_cast<std::size_t>(static_cast<const char*>(zero) - arena.get()) : got;
    return true;
}

bool TCsv::Measure(const TYield& yield)
{
    TMeasureSink sink;
    Walk(arena.get(), arena.get() + textSize, sink, yield);
    rowCount = sink.rows;
    colCount = sink.widestRow;
    cellSize = sink.longestCell + 1;
    return true;
}

bool TCsv::Fill(const TYield& yield)
{
    TFillSink sink(arena.get(), rowStart);
    if (rowCount != 0)
        Walk(arena.get(), arena.get() + textSize, sink, yield);
    const std::size_t used = sink.Finish();
    // The text is gone now; give back what the cells do not need when that
    // is much (dropped bytes, a long last line that no line feed ends).
    if (used < textSize / 2) {
        std::unique_ptr<char[], TFreeBytes> fitted(AllocateBytes(used));
        std::memcpy(fitted.get(), arena.get(), used);
        arena = std::move(fitted);
    }
    textSize = 0;
    return true;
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
    if (!loaded)
        return kEmptyCell;  // asked from the yield: the cells are not stored yet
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
    if (!loaded) {
        cells.resize(colCount);  // asked from the yield: the cells are not stored yet
        return cells;
    }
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

void TCsv::GetRowView(std::uint32_t row, std::vector<std::string_view>& cells) const
{
    cells.clear();
    if (row >= rowCount)
        return;
    if (!loaded) {
        cells.resize(colCount);  // asked from the yield: the cells are not stored yet
        return;
    }
    const char* cell = arena.get() + rowStart[row];
    const char* const end = arena.get() + rowStart[static_cast<std::size_t>(row) + 1];
    while (cell != end) {
        const std::size_t length = std::strlen(cell);
        cells.emplace_back(cell, length);
        cell += length + 1;
    }
    cells.resize(colCount);
}

std::string_view TCsv::GetRowText(std::uint32_t row) const
{
    if (row >= rowCount || !loaded)
        return {};
    return {arena.get() + rowStart[row], rowStart[static_cast<std::size_t>(row) + 1] - rowStart[row]};
}
