// libFuzzer target for TCsv: any bytes must load into a table by the rules,
// with and without a yield callback, and match a plain byte-by-byte reading
// of the same rules.
#include "data/TCsv.h"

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

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

void Check(bool ok, const char* what)
{
    if (!ok)
        Fail(what);
}

// The rules one byte at a time, without any shortcut.
struct TReference {
    std::vector<std::vector<std::string>> rows;  // as filled, before padding
    std::uint32_t rowCount = 0;
    std::uint32_t colCount = 0;
    std::uint32_t cellSize = 0;
    std::size_t measured = 0;  // accepted bytes of each pass
    std::size_t filled = 0;

    explicit TReference(const std::uint8_t* data, std::size_t size)
    {
        std::string text;
        for (std::size_t i = 0; i < size && data[i] != 0; ++i)
            if (data[i] != '\r')
                text += static_cast<char>(data[i]);
        Measure(text);
        if (rowCount != 0)
            Fill(text);
    }

    enum TState { kNone, kLead, kTrail };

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
        return b == 0x09 || b == 0x0A || b == 0x0D || (b >= 0x20 && b <= 0x7E);
    }

    enum TEvent { kContent, kSkip, kEndCell, kEndRow };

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

    void Measure(const std::string& text)
    {
        TState state = kNone;
        TParser parser;
        std::uint32_t lines = 0, cells = 0, length = 0;
        for (char c : text) {
            if (!Accept(state, static_cast<std::uint8_t>(c)))
                continue;
            ++measured;
            switch (parser.Parse(c)) {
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
        ++cellSize;
    }

    void Fill(const std::string& text)
    {
        TState state = kNone;
        TParser parser;
        rows.assign(1, std::vector<std::string>(1));
        for (char c : text) {
            if (static_cast<std::uint8_t>(c) == 0xFF)
                break;
            if (!Accept(state, static_cast<std::uint8_t>(c)))
                continue;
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

char gInputPath[] = "/tmp/tavrin-csv-fuzz-XXXXXX";

void RemoveInput()
{
    ::unlink(gInputPath);
}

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

void CheckTable(const TCsv& csv, const TReference& reference)
{
    Check(csv.GetRowCount() == reference.rowCount, "row count");
    Check(csv.GetColCount() == reference.colCount, "column count");
    Check(csv.GetCellSize() == reference.cellSize, "cell size");
    Check(csv.GetCell(csv.GetRowCount(), 0) == nullptr, "row out of range");
    Check(csv.GetCell(0, csv.GetColCount()) == nullptr, "column out of range");
    for (std::uint32_t r = 0; r < csv.GetRowCount(); ++r) {
        const std::vector<std::string> row = csv.GetRow(static_cast<int>(r));
        Check(row.size() == csv.GetColCount(), "every row has colCount cells");
        const std::vector<std::string> none;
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = WriteInput(data, size);
    const TReference reference(data, size);

    TCsv plain;
    Check(plain.Load(path.c_str()), "load");
    CheckTable(plain, reference);
    Check(!plain.Load(path.c_str()), "second load refused");

    std::size_t calls = 0;
    TCsv everyByte;
    Check(everyByte.Load(path.c_str(), [&] {
        ++calls;
        return std::size_t{0};
    }), "load with a yield");
    Check(calls == reference.measured + reference.filled, "one yield per accepted byte");
    CheckTable(everyByte, reference);

    // Budgets that change from call to call, now and then 0.
    std::uint32_t seed = static_cast<std::uint32_t>(size) * 2654435761u + 1;
    TCsv throttled;
    Check(throttled.Load(path.c_str(), [&] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<std::size_t>((seed >> 16) % 4 == 0 ? 0 : (seed >> 16) % 40);
    }), "load with a budget");
    CheckTable(throttled, reference);
    return 0;
}
