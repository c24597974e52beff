#include "output/TResultMatrixText.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "calc/TCalculator.h"
#include "calc/TExactValues.h"
#include "output/ExactFixedText.h"
#include "output/OrderedBlocks.h"
#include "read/AnsiCodePage.h"
#include "read/TextEncoding.h"
#include "sys/AtomicFileWriter.h"
#include "text/NumberText.h"
#include "text/SmallFixedText.h"

namespace {

// A field is quoted when it holds a comma, a double quote or a character from
// U+0001 to U+0020; characters above U+00FF (Japanese text) never are.
template<typename Char>
bool NeedsQuotes(Char c)
{
    const auto code = static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<Char>>(c));
    return code == ',' || code == '"' || (code >= 0x01 && code <= 0x20);
}

template<typename String>
String QuoteField(const String& field)
{
    bool quote = false;
    for (const auto c : field)
        quote = quote || NeedsQuotes(c);
    if (!quote)
        return field;
    String quoted;
    quoted.reserve(field.size() + 2);
    quoted.push_back('"');
    for (const auto c : field) {
        if (c == '"')
            quoted.push_back('"');
        quoted.push_back(c);
    }
    quoted.push_back('"');
    return quoted;
}

// The most decimals the exact text takes.
constexpr int kExactMaxDecimals = 18;

// Cells per block of the file: a block of text stays well under a megabyte
// at any number of decimals, whatever the number of persons.
constexpr std::size_t kCellsPerBlock = 16384;

// Appends the field text of one value cell.
using TAppendValue = std::function<void(std::string& out, long double value)>;

// The bytes of a text in the file's encoding.
std::string FileBytes(std::u16string_view text, TResultEncoding encoding)
{
    return encoding == TResultEncoding::Utf8 ? ToUtf8(text) : Utf16ToAnsi(text);
}

// The general formatter that gives the bytes of FileBytes(QuoteField(text))
// for each value's cell text.
TAppendValue ValueFormatter(int decimals, TNumberFormat format, TResultEncoding encoding,
                            const std::function<std::u16string(long double)>& formatValue)
{
    if (decimals < 0) {
        return [formatValue, encoding](std::string& out, long double value) {
            out += FileBytes(QuoteField(formatValue(value)), encoding);
        };
    }
    const char16_t separator = format.DecimalSeparator();
    if (separator < 0x80) {
        const char ascii = static_cast<char>(separator);
        if (decimals == 0 || !NeedsQuotes(separator)) {
            return [decimals, ascii](std::string& out, long double value) { AppendFixed(out, value, decimals, ascii); };
        }
        return [decimals, ascii](std::string& out, long double value) {
            std::string text;
            AppendFixed(text, value, decimals, ascii);
            out += QuoteField(text);
        };
    }
    // A separator beyond ASCII never needs quotes; it stands in the file's
    // encoding for the full stop that the ASCII formatter writes.
    const std::string separatorBytes = FileBytes(std::u16string(1, separator), encoding);
    return [decimals, separatorBytes](std::string& out, long double value) {
        const std::size_t start = out.size();
        AppendFixed(out, value, decimals, '.');
        const std::size_t point = out.find('.', start);
        if (point != std::string::npos)
            out.replace(point, 1, separatorBytes);
    };
}

// The field of one value cell, written straight into the file's block by
// WriteSmallFixed where it can (every similarity the measures give), by the
// general formatter otherwise; the same bytes either way.
class TValueField {
public:
    TValueField(int decimals, TNumberFormat format, TResultEncoding encoding, TAppendValue general)
        : decimals(decimals), general(std::move(general))
    {
        const char16_t separator = format.DecimalSeparator();
        // A separator that is a double quote would be doubled inside the
        // quotes: left to the general formatter, as are patterns of no
        // fixed decimals.
        shortWay = decimals >= 0 && decimals <= kSmallFixedMaxDecimals && separator != u'"';
        if (separator < 0x80) {
            separatorBytes.assign(1, static_cast<char>(separator));
            quoted = decimals > 0 && NeedsQuotes(separator);
        } else {
            separatorBytes = FileBytes(std::u16string(1, separator), encoding);
        }
        maxShortBytes = SmallFixedMaxBytes(decimals, separatorBytes.size()) + (quoted ? 2 : 0);
    }

    // Room a field of the short way needs at most.
    std::size_t MaxShortBytes() const { return maxShortBytes; }

    // Writes the field at `out` and returns its end, or nullptr, having
    // written nothing that counts, when the short way cannot tell.
    char* WriteShort(char* out, const long double& value) const
    {
        if (!shortWay)
            return nullptr;
        char* end = WriteSmallFixed(out + quoted, value, decimals, separatorBytes);
        if (end == nullptr || !quoted)
            return end;
        *out = '"';
        *end = '"';
        return end + 1;
    }

    void AppendGeneral(std::string& out, long double value) const { general(out, value); }

private:
    int decimals;
    TAppendValue general;
    bool shortWay = false;
    bool quoted = false;
    std::string separatorBytes;
    std::size_t maxShortBytes = 0;
};

// Appends the field of the cell of persons a and b holding `value`.
using TAppendPairValue = std::function<void(std::string& out, long double value, std::size_t a, std::size_t b)>;

// The field of a value cell of a calculator in exact arithmetic: the
// correctly rounded decimal of the pair's exact value, quoted and with the
// separator as the general formatter has them.
TAppendPairValue ExactFormatter(int decimals, TNumberFormat format, TResultEncoding encoding, const TExactValues& exact)
{
    const char16_t separator = format.DecimalSeparator();
    const std::string separatorBytes = separator < 0x80 ? std::string(1, static_cast<char>(separator))
                                                        : FileBytes(std::u16string(1, separator), encoding);
    const bool quoted = separator < 0x80 && decimals > 0 && NeedsQuotes(separator);
    return
        [decimals, separatorBytes, quoted, &exact](std::string& out, long double value, std::size_t a, std::size_t b) {
            const auto compare = [&exact, a, b](const TBigInt& numerator, const TBigInt& denominator) {
                return exact.CompareAbs(static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b), numerator,
                                        denominator);
            };
            if (!quoted) {
                AppendExactFixed(out, value, decimals, separatorBytes, compare);
                return;
            }
            std::string text;
            AppendExactFixed(text, value, decimals, separatorBytes, compare);
            out += QuoteField(text);
        };
}

// The result file as a grid of (n+1) by (n+1) cells, numbered row by row;
// a block is a run of consecutive cells.
class TCsvCells {
public:
    // Pairs from `pairsShown` on in pair order are empty fields. Line and
    // field p (from 1) are person order[p-1]'s, or person p-1's when the
    // order is empty.
    TCsvCells(const TCalculator& calculator, const TResultMatrixText& text, std::uint64_t pairsShown,
              TResultEncoding encoding, TValueField valueField, const std::vector<std::int32_t>& order,
              TAppendPairValue exactField = {})
        : calculator(calculator),
          valueField(std::move(valueField)),
          exactField(std::move(exactField)),
          side(static_cast<std::size_t>(calculator.GetPersonCount()) + 1),
          pairsShown(pairsShown),
          allShown(pairsShown >= calculator.GetPairCount()),
          order(order)
    {
        labels.reserve(side - 1);
        for (std::size_t p = 0; p + 1 < side; ++p)
            labels.push_back(FileBytes(QuoteField(text.GetLabel(static_cast<int>(Person(p)))), encoding));
    }

    std::uint64_t CellCount() const { return static_cast<std::uint64_t>(side) * side; }

    // Cells [first, last): label cells, a comma before every cell but the
    // first of a line, the empty diagonal, CR LF after the last of a line.
    void Append(std::uint64_t first, std::uint64_t last, std::string& out) const
    {
        if (order.empty() && allShown && !exactField) {
            AppendBand(first, last, out);
            return;
        }
        std::size_t row = static_cast<std::size_t>(first / side);
        std::size_t col = static_cast<std::size_t>(first % side);
        std::uint64_t left = last - first;
        while (left > 0) {
            const std::size_t end = static_cast<std::size_t>(std::min<std::uint64_t>(side, col + left));
            AppendRow(row, col, end, out);
            left -= end - col;
            if (end == side) {
                out += "\r\n";
                ++row;
                col = 0;
            } else {
                col = end;
            }
        }
    }

private:
    // Columns of the values read at once by AppendBand.
    static constexpr std::size_t kTileColumns = 64;

    // Append's cells in file order with every pair shown: the lines of the
    // block are made together, a tile of columns at a time, so that the
    // pairs left of the diagonal, which lie far apart for one line, are read
    // a run of the block's lines at a time.
    void AppendBand(std::uint64_t first, std::uint64_t last, std::string& out) const
    {
        std::size_t row = static_cast<std::size_t>(first / side);
        std::size_t col = static_cast<std::size_t>(first % side);
        const std::size_t lastRow = static_cast<std::size_t>((last - 1) / side);
        if (row == 0) {
            const std::size_t end = static_cast<std::size_t>(std::min<std::uint64_t>(side, last));
            AppendRow(0, col, end, out);
            if (end < side)
                return;
            out += "\r\n";
            row = 1;
            col = 0;
            if (row > lastRow)
                return;
        }
        // Lines row..lastRow, the cells [begin, end) of each; line k of the
        // band is made into lines[k].
        const std::size_t rows = lastRow - row + 1;
        thread_local std::vector<std::string> lines;
        thread_local std::vector<long double> tile;
        if (lines.size() < rows)
            lines.resize(rows);
        tile.resize(rows * kTileColumns);
        const auto begin = [&](std::size_t k) { return k == 0 ? col : 0; };
        const auto end = [&](std::size_t k) {
            return k + 1 == rows ? static_cast<std::size_t>(last - static_cast<std::uint64_t>(lastRow) * side) : side;
        };
        for (std::size_t k = 0; k < rows; ++k) {
            lines[k].clear();
            if (begin(k) == 0)
                lines[k] += labels[row + k - 1];
        }
        // The value cells of the band: every line but the first starts at
        // cell 0, and every line but the last goes to the end.
        const std::size_t firstValue = rows > 1 ? 1 : std::max<std::size_t>(col, 1);
        const std::size_t lastValue = rows > 1 ? side : end(0);
        for (std::size_t c0 = firstValue; c0 < lastValue; c0 += kTileColumns) {
            const std::size_t c1 = std::min(lastValue, c0 + kTileColumns);
            // Persons of the lines (row - 1 on) and of the columns (c0 - 1 on).
            calculator.GetTile(static_cast<int>(row - 1), static_cast<int>(lastRow), static_cast<int>(c0 - 1),
                               static_cast<int>(c1 - 1), tile.data(), kTileColumns);
            for (std::size_t k = 0; k < rows; ++k) {
                const std::size_t from = std::max({c0, begin(k), std::size_t{1}});
                const std::size_t to = std::min(c1, end(k));
                if (from < to)
                    AppendFields(tile.data() + k * kTileColumns + (from - c0), row + k, from, to, lines[k]);
            }
        }
        for (std::size_t k = 0; k < rows; ++k) {
            out += lines[k];
            if (end(k) == side)
                out += "\r\n";
        }
    }

    // The value cells [col, end) of line `row`, values[c - col] for cell c:
    // each field goes straight into `out`, into room made for the fields of
    // the short way; a field of the general formatter is appended in
    // between. The diagonal and pairs without a value (NaN) are empty.
    void AppendFields(const long double* values, std::size_t row, std::size_t col, std::size_t end,
                      std::string& out) const
    {
        const std::size_t room = 1 + valueField.MaxShortBytes();
        std::size_t used = out.size();
        out.resize(used + (end - col) * room);
        char* at = out.data() + used;
        for (std::size_t c = col; c < end; ++c) {
            *at++ = ',';
            if (c == row)
                continue;
            // The short way takes no NaN.
            if (char* const fieldEnd = valueField.WriteShort(at, values[c - col])) {
                at = fieldEnd;
                continue;
            }
            if (std::isnan(values[c - col]))
                continue;
            out.resize(static_cast<std::size_t>(at - out.data()));
            valueField.AppendGeneral(out, values[c - col]);
            used = out.size();
            out.resize(used + (end - c - 1) * room);
            at = out.data() + used;
        }
        out.resize(static_cast<std::size_t>(at - out.data()));
    }

    // Cells [begin, end) of one line.
    void AppendRow(std::size_t row, std::size_t begin, std::size_t end, std::string& out) const
    {
        std::size_t col = begin;
        if (col == 0) {
            if (row > 0)
                out += labels[row - 1];
            ++col;
        }
        if (row == 0) {
            for (; col < end; ++col) {
                out += ',';
                out += labels[col - 1];
            }
            return;
        }
        if (exactField) {
            AppendExactRow(row, col, end, out);
            return;
        }
        // Left of the diagonal the values lie far apart in memory; they are
        // read a batch at a time, ahead of the formatting, so that the reads
        // overlap. A pair not shown reads as one without a value.
        constexpr std::size_t kBatch = 64;
        long double values[kBatch];
        const std::size_t rowPerson = Person(row - 1);
        while (col < end) {
            const std::size_t batchEnd = std::min(end, col + kBatch);
            if (order.empty()) {
                calculator.GetRowValues(static_cast<int>(rowPerson), static_cast<int>(col - 1),
                                        static_cast<int>(batchEnd - 1), values);
            } else {
                for (std::size_t c = col; c < batchEnd; ++c)
                    values[c - col] = calculator.GetValue(static_cast<int>(Person(c - 1)), static_cast<int>(rowPerson));
            }
            if (!allShown) {
                for (std::size_t c = col; c < batchEnd; ++c) {
                    if (c != row && PairIndex(Person(c - 1), rowPerson) >= pairsShown)
                        values[c - col] = std::numeric_limits<long double>::quiet_NaN();
                }
            }
            AppendFields(values, row, col, batchEnd, out);
            col = batchEnd;
        }
    }

    // Value cells [col, end) of a line, each in exact arithmetic, the values
    // read a batch ahead as the short way reads them.
    void AppendExactRow(std::size_t row, std::size_t col, std::size_t end, std::string& out) const
    {
        constexpr std::size_t kBatch = 64;
        long double values[kBatch];
        const std::size_t rowPerson = Person(row - 1);
        while (col < end) {
            const std::size_t batchEnd = std::min(end, col + kBatch);
            for (std::size_t c = col; c < batchEnd; ++c)
                values[c - col] = calculator.GetValue(static_cast<int>(Person(c - 1)), static_cast<int>(rowPerson));
            for (std::size_t c = col; c < batchEnd; ++c) {
                out += ',';
                const std::size_t colPerson = Person(c - 1);
                if (c == row || (!allShown && PairIndex(colPerson, rowPerson) >= pairsShown) ||
                    std::isnan(values[c - col]))
                    continue;
                exactField(out, values[c - col], colPerson, rowPerson);
            }
            col = batchEnd;
        }
    }

    // The person at position p (from 0) of the lines and fields.
    std::size_t Person(std::size_t p) const { return order.empty() ? p : static_cast<std::size_t>(order[p]); }

    // Position of pair (i, j) in pair order.
    std::uint64_t PairIndex(std::uint64_t i, std::uint64_t j) const
    {
        if (i > j)
            std::swap(i, j);
        const std::uint64_t n = side - 1;
        return i * (2 * n - i - 1) / 2 + (j - i - 1);
    }

    const TCalculator& calculator;
    const TValueField valueField;
    const TAppendPairValue exactField;
    const std::size_t side;
    const std::uint64_t pairsShown;
    const bool allShown;
    const std::vector<std::int32_t>& order;
    std::vector<std::string> labels;  // quoted as needed, in the file's encoding
};

}  // namespace

TResultMatrixText::TResultMatrixText(TNumberFormat format) : format(format)
{
}

void TResultMatrixText::SetCalculator(const TCalculator* newCalculator)
{
    calculator = newCalculator;
    exact = dynamic_cast<const TExactValues*>(newCalculator);
    order.clear();
}

void TResultMatrixText::SetOrder(std::vector<std::int32_t> newOrder)
{
    if (!newOrder.empty()) {
        const std::size_t n = calculator ? static_cast<std::size_t>(calculator->GetPersonCount()) : 0;
        std::vector<bool> seen(n, false);
        if (newOrder.size() != n)
            throw std::invalid_argument("the order must name every person once");
        for (const std::int32_t person : newOrder) {
            if (person < 0 || static_cast<std::size_t>(person) >= n || seen[static_cast<std::size_t>(person)])
                throw std::invalid_argument("the order must name every person once");
            seen[static_cast<std::size_t>(person)] = true;
        }
    }
    order = std::move(newOrder);
}

const std::vector<std::int32_t>& TResultMatrixText::GetOrder() const
{
    return order;
}

int TResultMatrixText::PersonAt(int position) const
{
    return order.empty() ? position - 1 : order[static_cast<std::size_t>(position - 1)];
}

const TCalculator* TResultMatrixText::GetCalculator() const
{
    return calculator;
}

void TResultMatrixText::SetLabels(std::shared_ptr<const TTextList> newLabels)
{
    labels = std::move(newLabels);
}

std::u16string TResultMatrixText::GetLabel(int person) const
{
    if (!labels || person < 0 || static_cast<std::size_t>(person) >= labels->Size())
        return {};
    return (*labels)[static_cast<std::size_t>(person)];
}

void TResultMatrixText::SetDecimals(int newDecimals)
{
    if (newDecimals < 0)
        throw std::invalid_argument("decimals must not be negative");
    decimals = newDecimals;
    floatFormat = u"0." + std::u16string(static_cast<std::size_t>(newDecimals), u'0');
}

void TResultMatrixText::SetEncoding(TResultEncoding newEncoding)
{
    encoding = newEncoding;
}

TLabelsNotInCp932 TResultMatrixText::FindLabelsNotInCp932() const
{
    if (!calculator)
        return {};
    static const TTextList noLabels;
    return FindLabelsNotInCp932(labels ? *labels : noLabels, static_cast<std::size_t>(calculator->GetPersonCount()));
}

TLabelsNotInCp932 TResultMatrixText::FindLabelsNotInCp932(const TTextList& labels, std::size_t persons)
{
    TLabelsNotInCp932 found;
    for (std::size_t p = 0; p < persons; ++p) {
        std::uint64_t unmappable = 0;
        const std::u16string name = p < labels.Size() ? labels[p] : std::u16string();
        Utf16ToAnsi(name, &unmappable);
        // A replacement character stands for what the reader could not read
        // in the first place, and '?' is its written form.
        unmappable -= static_cast<std::uint64_t>(std::count(name.begin(), name.end(), u'\uFFFD'));
        if (unmappable != 0 && found.Count++ == 0)
            found.First = name;
    }
    return found;
}

const std::u16string& TResultMatrixText::GetFloatFormat() const
{
    return floatFormat;
}

void TResultMatrixText::SetBlankPairsNotDone(bool blank)
{
    blankPairsNotDone = blank;
}

std::uint64_t TResultMatrixText::PairsShown() const
{
    if (!calculator)
        return 0;
    return blankPairsNotDone ? calculator->GetPairsDone() : calculator->GetPairCount();
}

bool TResultMatrixText::IsValueShown(int col, int row) const
{
    const int size = GetSize();
    if (!calculator || col == row || col < 1 || row < 1 || col >= size || row >= size)
        return false;
    return IsPairShown(PersonAt(col), PersonAt(row));
}

bool TResultMatrixText::IsPairShown(int a, int b) const
{
    if (!calculator || a == b || a < 0 || b < 0 || a >= calculator->GetPersonCount() ||
        b >= calculator->GetPersonCount())
        return false;
    const std::uint64_t n = static_cast<std::uint64_t>(calculator->GetPersonCount());
    const std::uint64_t i = static_cast<std::uint64_t>(std::min(a, b));
    const std::uint64_t j = static_cast<std::uint64_t>(std::max(a, b));
    return i * (2 * n - i - 1) / 2 + (j - i - 1) < PairsShown() && !std::isnan(calculator->GetValue(a, b));
}

int TResultMatrixText::GetSize() const
{
    const int persons = calculator ? calculator->GetPersonCount() : 0;
    return persons == 0 ? 1 : persons + 1;
}

std::u16string TResultMatrixText::FormatValue(long double value) const
{
    // An empty pattern falls back to the general format.
    return floatFormat.empty() ? FloatToStr(value, format) : FormatFloat(floatFormat, value, format);
}

std::u16string TResultMatrixText::FormatPairValue(int a, int b, long double value) const
{
    if (exact == nullptr || decimals < 0 || decimals > kExactMaxDecimals || a == b)
        return FormatValue(value);
    std::string text;
    AppendExactFixed(text, value, decimals, ".", [this, a, b](const TBigInt& numerator, const TBigInt& denominator) {
        return exact->CompareAbs(static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b), numerator, denominator);
    });
    std::u16string out(text.begin(), text.end());
    for (char16_t& c : out) {
        if (c == u'.')
            c = format.DecimalSeparator();
    }
    return out;
}

std::u16string TResultMatrixText::GetCellText(int col, int row) const
{
    if (col == row || !calculator)
        return {};
    const int size = GetSize();
    if (col < 0 || row < 0 || col >= size || row >= size)
        return {};
    if (row == 0)
        return GetLabel(PersonAt(col));
    if (col == 0)
        return GetLabel(PersonAt(row));
    if (!IsValueShown(col, row))
        return {};
    return FormatPairValue(PersonAt(col), PersonAt(row), calculator->GetValue(PersonAt(col), PersonAt(row)));
}

std::string TResultMatrixText::BuildCsvFile() const
{
    std::string out;
    WriteCsvFile([&out](std::string_view bytes) { out += bytes; }, 1);
    return out;
}

std::uint64_t TResultMatrixText::GetCellCount() const
{
    const auto size = static_cast<std::uint64_t>(GetSize());
    return size * size;
}

void TResultMatrixText::WriteCsvFile(const std::function<void(std::string_view bytes)>& sink, unsigned threads,
                                     const std::function<void(std::uint64_t cellsWritten)>& progress) const
{
    if (encoding == TResultEncoding::Utf8)
        sink("\xEF\xBB\xBF");
    if (!calculator || calculator->GetPersonCount() == 0) {
        sink("\"\"\r\n");  // the single empty cell
        if (progress)
            progress(1);
        return;
    }
    const TCsvCells cells(*calculator, *this, PairsShown(), encoding,
                          TValueField(decimals, format, encoding,
                                      ValueFormatter(decimals, format, encoding,
                                                     [this](long double value) { return FormatValue(value); })),
                          order,
                          exact != nullptr && decimals >= 0 && decimals <= kExactMaxDecimals
                              ? ExactFormatter(decimals, format, encoding, *exact)
                              : TAppendPairValue());
    const std::uint64_t cellCount = cells.CellCount();
    const std::uint64_t blockCount = (cellCount + kCellsPerBlock - 1) / kCellsPerBlock;
    MakeBlocksInOrder(
        static_cast<std::size_t>(blockCount), threads,
        [&](std::size_t block, std::string& out) {
            const std::uint64_t first = block * kCellsPerBlock;
            cells.Append(first, std::min<std::uint64_t>(first + kCellsPerBlock, cellCount), out);
        },
        [&](std::size_t block, std::string_view text) {
            sink(text);
            if (progress)
                progress(std::min<std::uint64_t>((block + 1) * kCellsPerBlock, cellCount));
        });
}

void TResultMatrixText::SaveToCsvFile(const std::string& fileName, unsigned threads,
                                      const std::function<void(std::uint64_t cellsWritten)>& progress) const
{
    WriteFileAtomically(fileName, [&](const TByteSink& sink) { WriteCsvFile(sink, threads, progress); });
}

void TResultMatrixText::AppendValueFields(std::string& out, const long double* values, std::size_t count,
                                          std::size_t diagonal) const
{
    const TValueField field(
        decimals, format, encoding,
        ValueFormatter(decimals, format, encoding, [this](long double value) { return FormatValue(value); }));
    const std::size_t room = field.MaxShortBytes();
    for (std::size_t c = 0; c < count; ++c) {
        out += ',';
        if (c == diagonal || std::isnan(values[c]))
            continue;
        const std::size_t used = out.size();
        out.resize(used + room);
        if (char* const end = field.WriteShort(out.data() + used, values[c])) {
            out.resize(static_cast<std::size_t>(end - out.data()));
            continue;
        }
        out.resize(used);
        field.AppendGeneral(out, values[c]);
    }
}

std::string TResultMatrixText::FileField(std::u16string_view text, TResultEncoding encoding)
{
    return FileBytes(QuoteField(std::u16string(text)), encoding);
}
