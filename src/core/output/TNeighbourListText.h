#pragma once
// The file of each person's most similar others: a header line
// "person,rank,other,value", then one line per neighbour, persons in file
// order and each one's others from rank 1. Labels and values are written as
// the result matrix file writes them (encoding and byte-order mark, quoting,
// the same number text at the same decimals); CR LF after every line.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/TTopNeighbours.h"
#include "data/TTextList.h"
#include "output/TResultMatrixText.h"
#include "text/TNumberFormat.h"

class TNeighbourListText {
public:
    // Keeps a reference to `lists` (lists[p]: person p's others, best
    // first); `labels` are the persons' labels in file order (a data set's
    // Labels()); values with `format`'s decimal separator.
    TNeighbourListText(const TTextList& labels, const std::vector<std::vector<TNeighbour>>& lists, TNumberFormat format,
                       int decimals, TResultEncoding encoding = TResultEncoding::Cp932);

    // Lines of the file, the header line included.
    std::uint64_t GetLineCount() const;
    std::string BuildCsvFile() const;
    // The same bytes handed to `sink` in order, in blocks made by up to
    // `threads` threads (0: one per core); `progress` hears, after each
    // block, how many lines have gone to the sink.
    void WriteCsvFile(const std::function<void(std::string_view bytes)>& sink, unsigned threads = 0,
                      const std::function<void(std::uint64_t linesWritten)>& progress = {}) const;
    // Saves the file as TResultMatrixText::SaveToCsvFile does.
    void SaveToCsvFile(const std::string& fileName, unsigned threads = 0,
                       const std::function<void(std::uint64_t linesWritten)>& progress = {}) const;

private:
    void AppendPersons(std::size_t first, std::size_t end, std::string& out) const;

    const std::vector<std::vector<TNeighbour>>& lists;
    TResultMatrixText values;
    TResultEncoding encoding;
    std::vector<std::string> labels;  // file fields
};
