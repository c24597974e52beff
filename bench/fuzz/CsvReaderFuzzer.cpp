// libFuzzer target for TCsv: any bytes read as CP932 must load into a table
// by the rules, with and without a progress hook, and match a plain
// byte-by-byte reading of the same rules; the account of the reader and of
// BuildDataSet must never disagree with the table. Read in the encoding
// detected, any bytes must give a well-formed table of valid cells.
#include "data/BuildDataSet.h"
#include "read/AnsiCodePage.h"
#include "read/TCsv.h"
#include "read/TextEncoding.h"
#include "text/NumberText.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Prints the name of the broken invariant to standard error and aborts, so libFuzzer counts the
// input as a crash and keeps it.
[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

// Every rule below is checked through this one plain test, so the checks run whatever the build
// settings, unlike assert.
void Check(bool ok, const char* what)
{
    if (!ok)
        Fail(what);
}

// The rules one byte at a time, without any shortcut.
struct TReference {
    // Row r holds the cells Fill produced for that row, which can be fewer than colCount;
    // CheckTable treats a cell that is not there as an empty string.
    std::vector<std::vector<std::string>> rows;  // as filled, before padding
    std::uint32_t rowCount = 0;
    std::uint32_t colCount = 0;
    // Longest cell content in bytes plus one; Measure adds the one at the end, so a table whose
    // cells are all empty still has 1.
    std::uint32_t cellSize = 0;
    // With a hook that returns 0, the reader is expected to call it once per byte counted here and
    // in filled, summed over both passes.
    std::size_t measured = 0;  // accepted bytes of each pass
    std::size_t filled = 0;
    std::uint64_t dropped = 0;
    std::uint32_t firstDroppedLine = 0;  // from 1
    std::uint32_t unclosedQuoteLine = 0;  // from 1
    // Physical lines from the one where the unclosed quote opened to the end of the text, counting
    // a last line that no line feed ends.
    std::uint32_t unclosedQuoteLines = 0;
    std::uint64_t replaced = 0;  // characters that read as U+FFFD
    std::uint32_t firstReplacedLine = 0;  // from 1
    std::uint64_t loneReturns = 0;  // carriage returns no line feed follows
    std::uint32_t firstLoneReturnLine = 0;  // from 1

    explicit TReference(const std::uint8_t* data, std::size_t size)
    {
        std::string text;
        for (std::size_t i = 0; i < size; ++i) {
            if (data[i] != '\r') {
                text += static_cast<char>(data[i]);
                continue;
            }
            // Returns before a line feed, directly or after more returns,
            // end a line; any other is lone.
            if ((i + 1 == size || (data[i + 1] != '\n' && data[i + 1] != '\r')) && loneReturns++ == 0)
                firstLoneReturnLine = static_cast<std::uint32_t>(std::count(text.begin(), text.end(), '\n')) + 1;
        }
        Measure(text);
        if (rowCount != 0)
            Fill(text);
    }

    // kLead follows a byte accepted as a lead byte, kTrail follows the byte that completed its
    // pair, and kNone holds otherwise.
    enum TState { kNone, kLead, kTrail };

    // Outside a pair, a byte in 0x81-0x9F or 0xE0-0xFC opens one. Right after a lead byte, any
    // byte in 0x40-0xFC except 0x7F completes the pair, even another lead byte. Any other byte
    // ends the pair and is kept only if it is tab, LF, CR, 0x20-0x7E or 0xA1-0xDF. So 0x81 0x40
    // keeps both bytes, 0x81 0x0A keeps the line feed as a line feed, and a lone 0x80 is dropped.
    static bool Accept(TState& state, std::uint8_t b)
    {
        const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        const bool trail = b >= 0x40 && b <= 0xFC && b != 0x7F;
        if (state != kLead && lead) {
            state = kLead;
            return true;
        }
        if (state == kLead && trail) {
            state = kTrail;
            return true;
        }
        state = kNone;
        return b == 0x09 || b == 0x0A || b == 0x0D || (b >= 0x20 && b <= 0x7E) || (b >= 0xA1 && b <= 0xDF);
    }

    enum TEvent { kContent, kSkip, kEndCell, kEndRow };

    // A quote byte always toggles the state first. Tracing "a""b" quoted: the opening quote is
    // skipped, a is content, the next quote closes and is skipped, the one after it reopens
    // mid-cell and is kept as content, b is content, and the last quote is skipped, which gives
    // a"b. A quote met mid-cell outside quotes is kept too, and it opens quoting for the bytes
    // after it.
    struct TParser {
        bool inQuotes = false;
        bool atCellStart = true;
        TEvent Parse(char b)
        {
            if (b == '"')
                inQuotes = !inQuotes;
            if (inQuotes) {
                const bool opening = b == '"' && atCellStart;
                atCellStart = false;
                return opening ? kSkip : kContent;
            }
            if (b == ',' || b == '\n') {
                atCellStart = true;
                return b == ',' ? kEndCell : kEndRow;
            }
            if (b == '"')
                return kSkip;
            atCellStart = false;
            return kContent;
        }
    };

    // First pass: it sizes the table and counts dropped and replaced bytes and the quote lines.
    // Lines are counted from accepted line feeds only. Since Accept keeps every 0x0A, this is
    // every line feed in text.
    void Measure(const std::string& text)
    {
        TState state = kNone;
        TParser parser;
        std::uint32_t lines = 0, cells = 0, length = 0;
        std::uint32_t physicalLines = 0, quoteLine = 0;
        bool rowStarted = false;
        const TCp932PairTable& pairs = Cp932AssignedPairs();
        std::uint8_t leadByte = 0;
        for (char c : text) {
            const auto b = static_cast<std::uint8_t>(c);
            // The byte after a lead byte decides whether that lead reads as a character or as
            // U+FFFD. The test comes before Accept moves state on, and it counts even when this
            // byte is then dropped.
            if (state == kLead) {
                // A lead byte reads as one character with its trail when
                // CP932 assigns the pair one, as U+FFFD otherwise or alone.
                const bool trail = b >= 0x40 && b <= 0xFC && b != 0x7F;
                if (!(trail && IsAssignedPair(pairs, leadByte, b)))
                    Replace(physicalLines);
            }
            leadByte = b;
            // A dropped byte never reaches the parser, so it cannot end a cell or a row and adds
            // nothing to cellSize.
            if (!Accept(state, b)) {
                if (dropped++ == 0)
                    firstDroppedLine = physicalLines + 1;
                continue;
            }
            ++measured;
            const bool wasInQuotes = parser.inQuotes;
            const TEvent event = parser.Parse(c);
            // Only the line of the latest opening quote matters, because only a quote still open
            // at the end is reported.
            if (!wasInQuotes && parser.inQuotes)
                quoteLine = physicalLines;
            if (c == '\n')
                ++physicalLines;
            // Any event but a row end, even a skipped quote, marks the line as started. So a last
            // line of just "" with no line feed still makes a row of one empty cell.
            rowStarted = event != kEndRow;
            switch (event) {
            case kContent:
                ++length;
                cellSize = std::max(cellSize, length);
                break;
            case kSkip:
                break;
            case kEndCell:
                ++cells;
                colCount = std::max(colCount, cells);
                length = 0;
                break;
            case kEndRow:
                ++cells;
                colCount = std::max(colCount, cells);
                length = 0;
                ++lines;
                rowCount = std::max(rowCount, lines);
                cells = 0;
                break;
            }
        }
        // A lead byte that is the last accepted byte has no trail and reads as one replacement
        // character.
        if (state == kLead)
            Replace(physicalLines);
        // A last line that no line feed ends is a row when it ends outside quotes.
        if (rowStarted && !parser.inQuotes) {
            // The cell of the unterminated last line is counted here, because no comma or line
            // feed closed it.
            ++cells;
            colCount = std::max(colCount, cells);
            ++rowCount;
        }
        if (parser.inQuotes) {
            unclosedQuoteLine = quoteLine + 1;
            const bool openLastLine = !text.empty() && text.back() != '\n';
            unclosedQuoteLines = physicalLines - quoteLine + (openLastLine ? 1 : 0);
        }
        ++cellSize;
    }

    // linesBefore is the number of line feeds passed so far, so the first replacement is recorded
    // with a line number from 1.
    void Replace(std::uint32_t linesBefore)
    {
        if (replaced++ == 0)
            firstReplacedLine = linesBefore + 1;
    }

    // Second pass: it fills cell text using the same Accept and parser as Measure. It starts with
    // one row of one empty cell so content always has a cell to go to. It stops at the line feed
    // that closes the last counted row, so neither an empty row after a final line feed nor an
    // unclosed quoted tail is added.
    void Fill(const std::string& text)
    {
        TState state = kNone;
        TParser parser;
        rows.assign(1, std::vector<std::string>(1));
        for (char c : text) {
            const bool afterLead = state == kLead;
            if (!Accept(state, static_cast<std::uint8_t>(c))) {
                // A lead byte whose trail is dropped stands alone: it is
                // kept as 0x80, which reads as one replacement character,
                // so the byte after the dropped one reads intact.
                if (afterLead)
                    rows.back().back().back() = '\x80';
                continue;
            }
            ++filled;
            switch (parser.Parse(c)) {
            case kContent:
                rows.back().back() += c;
                break;
            case kSkip:
                break;
            case kEndCell:
                rows.back().emplace_back();
                break;
            case kEndRow:
                if (rows.size() == rowCount)
                    return;
                rows.emplace_back(1);
                break;
            }
        }
    }
};

// mkstemp rewrites the trailing X's in place, which is why this is a writable array and not a
// pointer to a literal.
char gInputPath[] = "/tmp/tavrin-csv-fuzz-XXXXXX";

void RemoveInput()
{
    ::unlink(gInputPath);
}

// The temporary file is made once per process by the static initialiser and removed at exit. Each
// input then overwrites it, since TCsv loads from a path.
std::string WriteInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string path = [] {
        const int fd = ::mkstemp(gInputPath);
        Check(fd >= 0, "temporary file");
        ::close(fd);
        std::atexit(RemoveInput);
        return std::string(gInputPath);
    }();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    Check(file != nullptr, "temporary file opens");
    Check(std::fwrite(data, 1, size, file) == size, "temporary file written");
    std::fclose(file);
    return path;
}

// Shape and text against the reference. Each row must be exactly colCount wide. Where the
// reference row is shorter, the extra cells must be empty. Every cell must fit cellSize with its
// terminator and hold no CR or NUL, and GetCell must agree with GetRow.
void CheckTable(const TCsv& csv, const TReference& reference)
{
    Check(csv.GetRowCount() == reference.rowCount, "row count");
    Check(csv.GetColCount() == reference.colCount, "column count");
    Check(csv.GetCellSize() == reference.cellSize, "cell size");
    // The first row and the first column past the end must both give null rather than a cell.
    Check(csv.GetCell(csv.GetRowCount(), 0) == nullptr, "row out of range");
    Check(csv.GetCell(0, csv.GetColCount()) == nullptr, "column out of range");
    for (std::uint32_t r = 0; r < csv.GetRowCount(); ++r) {
        const std::vector<std::string> row = csv.GetRow(static_cast<int>(r));
        Check(row.size() == csv.GetColCount(), "every row has colCount cells");
        const std::vector<std::string> none;
        // A row the reference did not fill is expected to be all empty cells.
        const std::vector<std::string>& expected = r < reference.rows.size() ? reference.rows[r] : none;
        Check(expected.size() <= row.size(), "no row wider than colCount");
        for (std::uint32_t k = 0; k < row.size(); ++k) {
            const std::string& cell = row[k];
            Check(cell.size() + 1 <= csv.GetCellSize(), "cell fits cellSize");
            Check(cell.find('\r') == std::string::npos, "no carriage return in a cell");
            Check(cell.find('\0') == std::string::npos, "no zero byte in a cell");
            Check(cell == (k < expected.size() ? expected[k] : std::string()), "cell as the rules give it");
            const char* bytes = csv.GetCell(r, k);
            Check(bytes != nullptr && cell == bytes, "GetCell agrees with GetRow");
        }
    }
}

// The reader's account against the reference, and BuildDataSet's counts
// against the table and the persons it built.
void CheckAccount(const TCsv& csv, const TReference& reference, std::size_t size)
{
    const TReadAccount& text = csv.GetAccount();
    Check(text.Bytes == size, "account: bytes");
    Check(text.Rows == csv.GetRowCount() && text.Columns == csv.GetColCount(), "account: shape");
    Check(text.DroppedBytes == reference.dropped, "account: dropped bytes");
    Check(text.FirstDroppedByteLine == reference.firstDroppedLine, "account: line of the first dropped byte");
    Check(text.UnclosedQuoteLine == reference.unclosedQuoteLine, "account: unclosed quote line");
    Check(text.UnclosedQuoteLines == reference.unclosedQuoteLines, "account: lines swallowed");
    Check(text.ReplacedCharacters == reference.replaced &&
              text.FirstReplacedCharacterLine == reference.firstReplacedLine,
          "account: replaced characters");
    Check(text.LoneReturns == reference.loneReturns && text.FirstLoneReturnLine == reference.firstLoneReturnLine,
          "account: lone returns");
    // Shorter and longer rows are judged against the header row's cell count in the reference,
    // before padding, and numbered from 1. With a 3-cell header, row index 2 holding 2 cells makes
    // firstShorter 3.
    std::uint32_t shorter = 0, longer = 0, firstShorter = 0, firstLonger = 0;
    for (std::uint32_t r = 1; r < csv.GetRowCount(); ++r) {
        const std::size_t cells = reference.rows[r].size();
        if (cells < reference.rows[0].size() && shorter++ == 0)
            firstShorter = r + 1;
        if (cells > reference.rows[0].size() && longer++ == 0)
            firstLonger = r + 1;
    }
    Check(text.ShorterRows == shorter && text.FirstShorterRow == firstShorter, "account: shorter rows");
    Check(text.LongerRows == longer && text.FirstLongerRow == firstLonger, "account: longer rows");

    // The counts show BuildDataSet takes row 0 as headers and column 0 as person labels: one
    // person per later row, one item per header cell after the first.
    TDataSet dataSet;
    TReadAccount account;
    const bool hasRows = BuildDataSet(csv, TNumberFormat(), dataSet, &account);
    Check(hasRows == (csv.GetRowCount() != 0), "data set: rows");
    Check(account.DroppedBytes == text.DroppedBytes && account.UnclosedQuoteLine == text.UnclosedQuoteLine,
          "data set: the reader's account kept");
    if (!hasRows) {
        Check(account.Persons == 0 && account.Items == 0 && account.EmptyCells == 0 && account.NotNumberCells == 0,
              "data set: no counts without rows");
        return;
    }
    Check(account.Persons == dataSet.PersonCount() && account.Persons == csv.GetRowCount() - 1, "data set: persons");
    Check(account.Items == dataSet.Headers().Size() - 1 && account.Items == dataSet.ItemCount(), "data set: items");
    std::uint64_t empty = 0, notNumber = 0;
    TCellPlace firstEmpty, firstNotNumber;
    // Every data cell is checked, with positions from 1: empty or not a number gives 0 and missing
    // and is counted, and a cell past the row's end gives 0 and missing without being counted. A
    // number must be held exactly as TryStrToFloat reads it.
    for (std::uint32_t r = 1; r < csv.GetRowCount(); ++r) {
        const std::vector<std::string>& row = reference.rows[r];
        for (std::uint32_t k = 1; k <= account.Items; ++k) {
            const long double held = dataSet.Value(r - 1, k - 1);
            const bool missing = dataSet.Missing().IsMissing(r - 1, k - 1);
            long double value = 0;
            // The empty test comes first, so an empty cell is counted as empty and never as not a
            // number.
            if (k < row.size() && row[k].empty()) {
                if (empty++ == 0)
                    firstEmpty = {r + 1, k + 1};
                Check(held == 0 && missing, "data set: an empty cell is 0 and missing");
            } else if (k < row.size() && !TryStrToFloat(std::string_view(row[k]), value, TNumberFormat())) {
                if (notNumber++ == 0)
                    firstNotNumber = {r + 1, k + 1};
                Check(held == 0 && missing, "data set: a cell that is not a number is 0 and missing");
            } else if (k >= row.size()) {
                Check(held == 0 && missing, "data set: a missing cell is 0 and missing");
            } else {
                // The first 10 bytes of both values are compared rather than using ==, so a
                // negative zero does not pass as a zero.
                Check(std::memcmp(&held, &value, 10) == 0 && !missing, "data set: a number is held bit for bit");
            }
        }
    }
    Check(account.EmptyCells == empty && account.FirstEmptyCell == firstEmpty, "data set: empty cells");
    Check(account.NotNumberCells == notNumber && account.FirstNotNumberCell == firstNotNumber,
          "data set: cells that are not numbers");
    // HasFindings must be true exactly when some count is nonzero, a quote stayed open, or the
    // reader judged the text to look like UTF-8.
    Check(account.HasFindings() ==
              (empty + notNumber + shorter + longer + reference.dropped + reference.replaced + reference.loneReturns !=
                   0 ||
               reference.unclosedQuoteLine != 0 || text.LooksLikeUtf8),
          "account: findings");
}

// A table read as UTF-8 or UTF-16: rectangular, every cell valid UTF-8
// within the cell size, and the data set builds from it.
void CheckDecodedTable(const TCsv& csv)
{
    // After decoding, the bytes no longer match the raw input, so only the shape, the UTF-8
    // validity of each cell, the cell size and agreement with GetCell are checked.
    for (std::uint32_t r = 0; r < csv.GetRowCount(); ++r) {
        const std::vector<std::string> row = csv.GetRow(static_cast<int>(r));
        Check(row.size() == csv.GetColCount(), "decoded: every row has colCount cells");
        for (std::uint32_t k = 0; k < row.size(); ++k) {
            const std::string& cell = row[k];
            Check(cell.size() + 1 <= csv.GetCellSize(), "decoded: cell fits cellSize");
            // The length 2 is given so the NUL byte is part of the set and does not end the
            // literal.
            Check(cell.find_first_of(std::string("\r\0", 2)) == std::string::npos, "decoded: no CR or zero byte");
            Check(IsValidUtf8(cell), "decoded: cells are valid UTF-8");
            const char* bytes = csv.GetCell(r, k);
            Check(bytes != nullptr && cell == bytes, "decoded: GetCell agrees with GetRow");
        }
    }
    TDataSet dataSet;
    TReadAccount account;
    // BuildDataSet has to report rows exactly when the table has at least one.
    Check(BuildDataSet(csv, TNumberFormat(), dataSet, &account) == (csv.GetRowCount() != 0), "decoded: data set rows");
    Check(account.Persons == dataSet.PersonCount(), "decoded: persons");
}

}  // namespace

// Each input is read six times against one reference: as CP932 plain, with a hook returning 0, and
// with changing budgets, then detected, as UTF-8 and as UTF-16.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = WriteInput(data, size);
    // Built from the raw bytes, apart from TCsv, before any load.
    const TReference reference(data, size);

    TCsv plain;
    plain.SetEncoding(TEncodingChoice::Cp932);
    Check(static_cast<bool>(plain.Load(path.c_str())), "load");
    CheckTable(plain, reference);
    CheckAccount(plain, reference, size);
    // A TCsv loads once; a second Load on the same object must fail with AlreadyLoaded.
    Check(plain.Load(path.c_str()).Error == TCsvLoadError::AlreadyLoaded, "second load refused");

    // Counts the hook's calls; returning 0 each time is expected to yield one call per accepted
    // byte across both passes.
    std::size_t calls = 0;
    TCsv everyByte;
    everyByte.SetEncoding(TEncodingChoice::Cp932);
    Check(static_cast<bool>(everyByte.Load(path.c_str(),
                                           [&](std::uint64_t, std::uint64_t) {
                                               ++calls;
                                               return std::size_t{0};
                                           })),
          "load with a progress hook");
    Check(calls == reference.measured + reference.filled, "one progress call per accepted byte");
    CheckTable(everyByte, reference);

    // Budgets that change from call to call, now and then 0.
    std::uint32_t seed = static_cast<std::uint32_t>(size) * 2654435761u + 1;
    // The seed comes from the input size, so one input always gets the same budgets. A draw that
    // is a multiple of 4 gives 0, and any other gives its value mod 40, which is never 0. A draw
    // of 13 gives 13 and one of 44 gives 0. The table must match the reference whatever the
    // budgets.
    TCsv throttled;
    throttled.SetEncoding(TEncodingChoice::Cp932);
    Check(static_cast<bool>(throttled.Load(path.c_str(),
                                           [&](std::uint64_t, std::uint64_t) {
                                               seed = seed * 1103515245u + 12345u;
                                               return static_cast<std::size_t>(
                                                   (seed >> 16) % 4 == 0 ? 0 : (seed >> 16) % 40);
                                           })),
          "load with a budget");
    CheckTable(throttled, reference);

    // Detected, and read as UTF-8 and UTF-16 whatever the bytes.
    for (const TEncodingChoice choice : {TEncodingChoice::Auto, TEncodingChoice::Utf8, TEncodingChoice::Utf16}) {
        TCsv decoded;
        decoded.SetEncoding(choice);
        Check(static_cast<bool>(decoded.Load(path.c_str())), "load in an encoding");
        // Bytes is the raw file size whatever the encoding.
        Check(decoded.GetAccount().Bytes == size, "decoded: bytes");
        if (decoded.CellsAreUtf8()) {
            CheckDecodedTable(decoded);
        } else {
            CheckTable(decoded, reference);
            CheckAccount(decoded, reference, size);
        }
    }
    return 0;
}
