/*
 * Builds the neighbour file. The constructor turns every label into a file field once.
 * WriteCsvFile writes the byte-order mark and header, then splits persons into blocks of about
 * kLinesPerBlock lines. MakeBlocksInOrder makes these blocks on several threads through
 * AppendPersons and passes them to the sink in order, with a running line count for progress. The
 * object keeps a reference to `lists`, so the lists must outlive it.
 */
#include "output/TNeighbourListText.h"

#include <algorithm>

#include "output/OrderedBlocks.h"
#include "sys/AtomicFileWriter.h"

namespace {

// Lines in a block of the file, about.
constexpr std::size_t kLinesPerBlock = 16384;

}  // namespace

TNeighbourListText::TNeighbourListText(const TTextList& personLabels, const std::vector<std::vector<TNeighbour>>& lists,
                                       TNumberFormat format, int decimals, TResultEncoding encoding)
    : lists(lists), values(format), encoding(encoding)
{
    // SetDecimals throws for negative decimals, so such a list cannot be built.
    values.SetDecimals(decimals);
    labels.reserve(personLabels.Size());
    for (std::size_t p = 0; p < personLabels.Size(); ++p)
        labels.push_back(TResultMatrixText::FileField(personLabels[p], encoding));
}

std::uint64_t TNeighbourListText::GetLineCount() const
{
    // Starts at 1 for the header line.
    std::uint64_t lines = 1;
    for (const auto& list : lists)
        lines += list.size();
    return lines;
}

void TNeighbourListText::AppendPersons(std::size_t first, std::size_t end, std::string& out) const
{
    for (std::size_t p = first; p < end; ++p) {
        std::size_t rank = 0;
        for (const TNeighbour& neighbour : lists[p]) {
            out += labels[p];
            out += ',';
            // Ranks count from 1, in each list's order.
            out += std::to_string(++rank);
            out += ',';
            out += labels[static_cast<std::size_t>(neighbour.Person)];
            out += ',';
            // The value text is quoted like a label, so a comma separator ends up inside quotes.
            out += TResultMatrixText::FileField(values.FormatValue(neighbour.Value), encoding);
            out += "\r\n";
        }
    }
}

std::string TNeighbourListText::BuildCsvFile() const
{
    std::string out;
    // With one thread the calling thread makes every block itself.
    WriteCsvFile([&out](std::string_view bytes) { out += bytes; }, 1);
    return out;
}

void TNeighbourListText::WriteCsvFile(const std::function<void(std::string_view bytes)>& sink, unsigned threads,
                                      const std::function<void(std::uint64_t linesWritten)>& progress) const
{
    if (encoding == TResultEncoding::Utf8)
        sink("\xEF\xBB\xBF");
    sink("person,rank,other,value\r\n");
    // Starting at 1 keeps the division below from dividing by zero when every list is empty.
    std::size_t longest = 1;
    for (const auto& list : lists)
        longest = std::max(longest, list.size());
    // With longest 100, a block holds 163 persons, about 16300 lines. A person with more than
    // 16384 others gets a block alone.
    const std::size_t personsPerBlock = std::max<std::size_t>(1, kLinesPerBlock / longest);
    const std::size_t count = std::min(lists.size(), labels.size());
    // Rounded up: 1000 persons at 163 each gives 7 blocks, and no persons gives 0.
    const std::size_t blocks = (count + personsPerBlock - 1) / personsPerBlock;
    // The header line has already gone to the sink.
    std::uint64_t written = 1;
    MakeBlocksInOrder(
        blocks, threads,
        [&](std::size_t block, std::string& out) {
            const std::size_t first = block * personsPerBlock;
            AppendPersons(first, std::min(count, first + personsPerBlock), out);
        },
        [&](std::size_t block, std::string_view text) {
            sink(text);
            const std::size_t first = block * personsPerBlock;
            for (std::size_t p = first, end = std::min(count, first + personsPerBlock); p < end; ++p)
                written += lists[p].size();
            if (progress)
                progress(written);
        });
    // With no blocks, take never runs, so progress hears the header's count here.
    if (blocks == 0 && progress)
        progress(written);
}

void TNeighbourListText::SaveToCsvFile(const std::string& fileName, unsigned threads,
                                       const std::function<void(std::uint64_t linesWritten)>& progress) const
{
    WriteFileAtomically(fileName, [&](const TByteSink& sink) { WriteCsvFile(sink, threads, progress); });
}
