#pragma once
// The file of each person's group: a header line "person,group", then one
// line per person in file order with its label, written as the result
// matrix file writes labels (encoding and byte-order mark, quoting), and
// its group number; CR LF after every line.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/TTextList.h"
#include "output/TResultMatrixText.h"
#include "sys/AtomicFileWriter.h"

class TGroupListText {
public:
    // `labels`: the persons' labels in file order (a data set's Labels());
    // groups[p]: person p's group (1..).
    TGroupListText(const TTextList& labels, const std::vector<std::int32_t>& groups,
                   TResultEncoding encoding = TResultEncoding::Cp932);

    std::string BuildCsvFile() const;
    // The same bytes handed to `sink` in order.
    void WriteCsvFile(const TByteSink& sink) const;
    // Saves the file as TResultMatrixText::SaveToCsvFile does.
    void SaveToCsvFile(const std::string& fileName) const;

private:
    const TTextList& labels;
    const std::vector<std::int32_t>& groups;
    TResultEncoding encoding;
};
