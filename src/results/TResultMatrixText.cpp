#include "results/TResultMatrixText.h"

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

#include "calc/TCalculator.h"
#include "data/AnsiCodePage.h"
#include "data/NumberText.h"
#include "results/AtomicFileWriter.h"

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

// The formatted values of the upper triangle, pair (i, j) with i < j, in pair
// order (0,1), (0,2), ..., (1,2), ...: block i holds the pairs of person i.
// Each pair is formatted once; its text serves both mirrored cells.
struct TPairTexts {
    std::string bytes;
    std::vector<std::uint16_t> lengths;      // one per pair, in pair order
    std::vector<std::size_t> blockStart;     // byte offset of block i
    std::vector<std::size_t> blockFirstPair; // pair index of block i's first pair
};

}  // namespace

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
    return floatFormat.empty() ? FloatToStr(value) : FormatFloat(floatFormat, value);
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
    const int n = calculator ? calculator->GetPersonCount() : 0;
    if (n == 0)
        return "\"\"\r\n";  // the single empty cell

    std::vector<std::string> labels;
    labels.reserve(static_cast<std::size_t>(n));
    std::size_t labelBytes = 0;
    for (const TPerson& person : calculator->GetPersons()) {
        labels.push_back(Utf16ToAnsi(QuoteField(person.Name())));
        labelBytes += labels.back().size();
    }

    const std::size_t pairs = static_cast<std::size_t>(n) * static_cast<std::size_t>(n - 1) / 2;
    TPairTexts texts;
    texts.lengths.reserve(pairs);
    texts.blockStart.reserve(static_cast<std::size_t>(n));
    texts.blockFirstPair.reserve(static_cast<std::size_t>(n));
    texts.bytes.reserve(pairs * static_cast<std::size_t>(decimals + 3));

    const char16_t separator = DecimalSeparator();
    const bool fast = decimals >= 0 && separator < 0x80;
    const bool quoteFast = fast && decimals > 0 && NeedsQuotes(separator);
    std::string scratch;
    for (int i = 0; i < n; ++i) {
        texts.blockStart.push_back(texts.bytes.size());
        texts.blockFirstPair.push_back(texts.lengths.size());
        for (int j = i + 1; j < n; ++j) {
            const long double value = calculator->GetValue(i, j);
            const std::size_t before = texts.bytes.size();
            if (fast && !quoteFast) {
                AppendFixed(texts.bytes, value, decimals, static_cast<char>(separator));
            } else if (fast) {
                scratch.clear();
                AppendFixed(scratch, value, decimals, static_cast<char>(separator));
                texts.bytes += QuoteField(scratch);
            } else {
                texts.bytes += Utf16ToAnsi(QuoteField(FormatValue(value)));
            }
            const std::size_t length = texts.bytes.size() - before;
            if (length > std::numeric_limits<std::uint16_t>::max())
                throw std::length_error("formatted value too long");
            texts.lengths.push_back(static_cast<std::uint16_t>(length));
        }
    }

    // Every value appears twice; each line has n commas and CR LF; each label twice.
    std::string out;
    out.reserve(2 * texts.bytes.size() + 2 * labelBytes +
                static_cast<std::size_t>(n + 1) * static_cast<std::size_t>(n + 2));

    for (const std::string& label : labels) {
        out += ',';
        out += label;
    }
    out += "\r\n";

    // Row r+1 reads the lower part (columns c < r) from block c, whose pairs
    // (c, c+1), (c, c+2), ... are taken in turn by the rows below c, and the
    // upper part (columns c > r) from its own block r.
    std::vector<std::size_t> cursorByte(texts.blockStart);
    std::vector<std::size_t> cursorPair(texts.blockFirstPair);
    for (int r = 0; r < n; ++r) {
        out += labels[static_cast<std::size_t>(r)];
        for (int c = 0; c < r; ++c) {
            const std::size_t length = texts.lengths[cursorPair[c]++];
            out += ',';
            out.append(texts.bytes, cursorByte[c], length);
            cursorByte[c] += length;
        }
        out += ',';  // the diagonal
        std::size_t byte = texts.blockStart[static_cast<std::size_t>(r)];
        std::size_t pair = texts.blockFirstPair[static_cast<std::size_t>(r)];
        for (int c = r + 1; c < n; ++c) {
            const std::size_t length = texts.lengths[pair++];
            out += ',';
            out.append(texts.bytes, byte, length);
            byte += length;
        }
        out += "\r\n";
    }
    return out;
}

void TResultMatrixText::SaveToCsvFile(const std::string& fileName) const
{
    WriteFileAtomically(fileName, BuildCsvFile());
}
