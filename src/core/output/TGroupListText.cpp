/*
 * Builds the group file in blocks of about a megabyte and hands each block to a sink. BuildCsvFile
 * gathers the blocks into one string, and SaveToCsvFile gives the same writer to
 * WriteFileAtomically.
 */
#include "output/TGroupListText.h"

#include <algorithm>

namespace {

// Bytes handed to the sink at once, about.
constexpr std::size_t kBlockBytes = 1 << 20;

}  // namespace

TGroupListText::TGroupListText(const TTextList& labels, const std::vector<std::int32_t>& groups,
                               TResultEncoding encoding)
    : labels(labels), groups(groups), encoding(encoding)
{
}

std::string TGroupListText::BuildCsvFile() const
{
    std::string out;
    WriteCsvFile([&out](std::string_view bytes) { out += bytes; });
    return out;
}

void TGroupListText::WriteCsvFile(const TByteSink& sink) const
{
    std::string block;
    if (encoding == TResultEncoding::Utf8)
        block += "\xEF\xBB\xBF";
    block += "person,group\r\n";
    // Only persons that have both a label and a group are written; extra entries on the longer
    // side are left out.
    const std::size_t count = std::min(labels.Size(), groups.size());
    for (std::size_t p = 0; p < count; ++p) {
        block += TResultMatrixText::FileField(labels[p], encoding);
        block += ',';
        block += std::to_string(groups[p]);
        block += "\r\n";
        if (block.size() >= kBlockBytes) {
            sink(block);
            block.clear();
        }
    }
    // The rest still goes to the sink. It may be empty when the last line filled a block.
    sink(block);
}

void TGroupListText::SaveToCsvFile(const std::string& fileName) const
{
    WriteFileAtomically(fileName, [&](const TByteSink& sink) { WriteCsvFile(sink); });
}
