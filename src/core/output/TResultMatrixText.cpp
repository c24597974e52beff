#include "output/TResultMatrixText.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <vector>

#include "calc/TCalculator.h"
#include "data/AnsiCodePage.h"
#include "data/NumberText.h"
#include "sys/AtomicFileWriter.h"

namespace {

// A field is quoted when it holds a comma, a double quote or a character from
// U+0001 to U+0020; characters above U+00FF (Japanese text) never are.
template <typename Char>
bool NeedsQuotes(Char c)
{
    const auto code = static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<Char>>(c));
    return code == ',' || code == '"' || (code >= 0x01 && code <= 0x20);
}

template <typename String>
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

// The pieces of the result file: each label once, and each pair's value text
// once, with the comma that goes before it. Pair (i, j), i < j, belongs to
// block i, which holds the pairs (i, i+1), ..., (i, n-1) back to back: row i+1
// of the file shows block i whole to the right of the diagonal, and the rows
// below take its texts one by one, left of their diagonal.
struct TCsvParts {
    std::vector<std::string> labels;  // quoted as needed, CP932
    std::vector<std::string> chunks;  // consecutive blocks, one chunk per formatting thread
    std::unique_ptr<std::uint16_t[]> lengths;  // per pair, in pair order
    std::vector<const char*> blockData;
    std::vector<std::size_t> blockBytes;
    std::vector<std::size_t> blockFirstPair;
    std::size_t totalSize = 0;
};

std::size_t FirstPairOf(std::size_t i, std::size_t n)
{
    return i * n - i * (i + 1) / 2;
}

// Big matrices are formatted by several threads, each taking whole blocks.
unsigned FormattingThreads(std::size_t pairs)
{
    constexpr std::size_t MinPairsPerThread = 50000;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::clamp<std::size_t>(pairs / MinPairsPerThread, 1, cores));
}

// Formats blocks [firstBlock, endBlock) into `chunk`; block i starts at offsets[i].
template <typename Append>
void FormatBlocks(const TCalculator& calculator, std::size_t n, std::size_t firstBlock, std::size_t endBlock,
                  const Append& append, std::string& chunk,
                  std::uint16_t* lengths, std::vector<std::size_t>& offsets)
{
    for (std::size_t i = firstBlock; i < endBlock; ++i) {
        offsets[i] = chunk.size();
        std::size_t pair = FirstPairOf(i, n);
        for (std::size_t j = i + 1; j < n; ++j) {
            const std::size_t before = chunk.size();
            chunk += ',';
            append(chunk, calculator.GetValue(static_cast<int>(i), static_cast<int>(j)));
            const std::size_t length = chunk.size() - before;
            if (length > std::numeric_limits<std::uint16_t>::max())
                throw std::length_error("formatted value too long");
            lengths[pair++] = static_cast<std::uint16_t>(length);
        }
    }
}

// append(text, value) appends the field text of one value.
template <typename Append>
TCsvParts PrepareParts(const TCalculator& calculator, std::size_t bytesPerValue, const Append& append)
{
    const std::size_t n = static_cast<std::size_t>(calculator.GetPersonCount());
    const std::size_t pairs = n * (n - 1) / 2;
    TCsvParts parts;
    std::size_t labelBytes = 0;
    parts.labels.reserve(n);
    for (const TPerson& person : calculator.GetPersons()) {
        parts.labels.push_back(Utf16ToAnsi(QuoteField(person.Name())));
        labelBytes += parts.labels.back().size();
    }

    parts.lengths = std::make_unique_for_overwrite<std::uint16_t[]>(pairs);
    const unsigned threads = FormattingThreads(pairs);
    std::vector<std::size_t> offsets(n);
    std::vector<std::size_t> chunkOf(n);
    std::vector<std::size_t> bounds = {0};  // the chunks' first blocks, then n
    for (std::size_t i = 0, done = 0; i < n; ++i) {
        if (bounds.size() < threads && done >= pairs * bounds.size() / threads && i > bounds.back())
            bounds.push_back(i);
        chunkOf[i] = bounds.size() - 1;
        done += n - 1 - i;
    }
    bounds.push_back(n);
    parts.chunks.resize(bounds.size() - 1);

    std::vector<std::exception_ptr> errors(parts.chunks.size());
    auto format = [&](std::size_t k) {
        try {
            const std::size_t chunkPairs = FirstPairOf(bounds[k + 1], n) - FirstPairOf(bounds[k], n);
            parts.chunks[k].reserve(chunkPairs * bytesPerValue);
            FormatBlocks(calculator, n, bounds[k], bounds[k + 1], append, parts.chunks[k], parts.lengths.get(),
                         offsets);
        } catch (...) {
            errors[k] = std::current_exception();
        }
    };
    std::vector<std::thread> workers;
    for (std::size_t k = 1; k < parts.chunks.size(); ++k)
        workers.emplace_back(format, k);
    format(0);
    for (std::thread& worker : workers)
        worker.join();
    for (const std::exception_ptr& error : errors) {
        if (error)
            std::rethrow_exception(error);
    }

    std::size_t valueBytes = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::string& chunk = parts.chunks[chunkOf[i]];
        const bool lastOfChunk = i + 1 == n || chunkOf[i + 1] != chunkOf[i];
        parts.blockData.push_back(chunk.data() + offsets[i]);
        parts.blockBytes.push_back((lastOfChunk ? chunk.size() : offsets[i + 1]) - offsets[i]);
        parts.blockFirstPair.push_back(FirstPairOf(i, n));
        valueBytes += parts.blockBytes.back();
    }
    // Labels and values appear twice; row 0 has a comma per label, every other
    // row one for its diagonal; every line ends with CR LF.
    parts.totalSize = 2 * labelBytes + 2 * valueBytes + 2 * n + 2 * (n + 1);
    return parts;
}

// Puts the file together in `buffer`, handing it to `sink` (when given) every
// time it has grown past `flushAt`.
void EmitCsv(const TCsvParts& parts, std::string& buffer, std::size_t flushAt,
             const std::function<void(std::string_view)>* sink)
{
    const std::size_t n = parts.labels.size();
    for (const std::string& label : parts.labels) {
        buffer += ',';
        buffer += label;
    }
    buffer += "\r\n";

    std::vector<const char*> cursorData(parts.blockData);
    std::vector<std::size_t> cursorPair(parts.blockFirstPair);
    for (std::size_t r = 0; r < n; ++r) {
        buffer += parts.labels[r];
        for (std::size_t c = 0; c < r; ++c) {
            const std::size_t length = parts.lengths[cursorPair[c]++];
            buffer.append(cursorData[c], length);
            cursorData[c] += length;
        }
        buffer += ',';
        buffer.append(parts.blockData[r], parts.blockBytes[r]);
        buffer += "\r\n";
        if (sink && buffer.size() >= flushAt) {
            (*sink)(buffer);
            buffer.clear();
        }
    }
    if (sink && !buffer.empty())
        (*sink)(buffer);
}

// The texts of all pairs, with the fast ASCII formatter wherever the decimal
// separator allows it.
TCsvParts PreparePartsOf(const TCalculator& calculator, int decimals, TNumberFormat format,
                         const std::function<std::u16string(long double)>& formatValue)
{
    const char16_t separator = format.DecimalSeparator();
    if (decimals >= 0 && separator < 0x80) {
        const char ascii = static_cast<char>(separator);
        const std::size_t bytesPerValue = static_cast<std::size_t>(decimals) + 4;
        if (decimals == 0 || !NeedsQuotes(separator)) {
            return PrepareParts(calculator, bytesPerValue, [decimals, ascii](std::string& out, long double value) {
                AppendFixed(out, value, decimals, ascii);
            });
        }
        return PrepareParts(calculator, bytesPerValue + 2, [decimals, ascii](std::string& out, long double value) {
            std::string text;
            AppendFixed(text, value, decimals, ascii);
            out += QuoteField(text);
        });
    }
    return PrepareParts(calculator, 8, [&formatValue](std::string& out, long double value) {
        out += Utf16ToAnsi(QuoteField(formatValue(value)));
    });
}

}  // namespace

TResultMatrixText::TResultMatrixText(TNumberFormat format) : format(format) {}

void TResultMatrixText::SetCalculator(const TCalculator* newCalculator)
{
    calculator = newCalculator;
}

const TCalculator* TResultMatrixText::GetCalculator() const
{
    return calculator;
}

void TResultMatrixText::SetDecimals(int newDecimals)
{
    if (newDecimals < 0)
        throw std::invalid_argument("decimals must not be negative");
    decimals = newDecimals;
    floatFormat = u"0." + std::u16string(static_cast<std::size_t>(newDecimals), u'0');
}

const std::u16string& TResultMatrixText::GetFloatFormat() const
{
    return floatFormat;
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

std::u16string TResultMatrixText::GetCellText(int col, int row) const
{
    if (col == row || !calculator)
        return {};
    const int size = GetSize();
    if (col < 0 || row < 0 || col >= size || row >= size)
        return {};
    if (row == 0)
        return calculator->GetPersons()[static_cast<std::size_t>(col - 1)].Name();
    if (col == 0)
        return calculator->GetPersons()[static_cast<std::size_t>(row - 1)].Name();
    return FormatValue(calculator->GetValue(col - 1, row - 1));
}

std::string TResultMatrixText::BuildCsvFile() const
{
    if (!calculator || calculator->GetPersonCount() == 0)
        return "\"\"\r\n";  // the single empty cell
    const TCsvParts parts =
        PreparePartsOf(*calculator, decimals, format, [this](long double value) { return FormatValue(value); });
    std::string out;
    out.reserve(parts.totalSize);
    EmitCsv(parts, out, 0, nullptr);
    return out;
}

void TResultMatrixText::WriteCsvFile(const std::function<void(std::string_view bytes)>& sink) const
{
    if (!calculator || calculator->GetPersonCount() == 0) {
        sink("\"\"\r\n");
        return;
    }
    const TCsvParts parts =
        PreparePartsOf(*calculator, decimals, format, [this](long double value) { return FormatValue(value); });
    constexpr std::size_t PieceSize = 1 << 20;
    std::string buffer;
    buffer.reserve(std::min(parts.totalSize, 2 * PieceSize));
    EmitCsv(parts, buffer, PieceSize, &sink);
}

void TResultMatrixText::SaveToCsvFile(const std::string& fileName) const
{
    WriteFileAtomically(fileName, [this](const TByteSink& sink) { WriteCsvFile(sink); });
}
