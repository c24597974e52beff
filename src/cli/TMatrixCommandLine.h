#pragma once
// The options of tavrin-matrix, read from its arguments.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "analysis/HierarchicalClustering.h"
#include "calc/CalculatorFactory.h"
#include "output/TResultMatrixText.h"
#include "read/TextEncoding.h"

// The arguments do not form a command at all (unknown option, missing
// argument, no input or more than one). what() is UTF-8.
class EUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TMatrixCommandLine {
public:
    using TMeasure = ::TMeasure;

    // args[0] is the program name. Throws EUsageError for a malformed command
    // and std::runtime_error for an option value that is out of its range.
    static TMatrixCommandLine Parse(const std::vector<std::string>& args);
    static const char* HelpText();

    // The positions of the chosen items among itemCount items: item number k
    // is index k-1; ascending, without repeats. All items when none were given.
    // Throws std::runtime_error for an item number above itemCount.
    std::vector<std::int32_t> ItemIndices(std::uint32_t itemCount) const;

    bool Help = false;
    bool Version = false;
    // The measure, the missing-answer rule and the scaling.
    TCalcOptions Options;
    int Decimals = 2;
    // 0: every core.
    unsigned Threads = 0;
    // "-": standard input.
    std::string Input;
    // Empty: standard output.
    std::string Output;
    bool HasOutput = false;
    // Findings of the reader end the run instead of being warned of.
    bool Strict = false;
    // The encoding the input is read in.
    TEncodingChoice Encoding = TEncodingChoice::Auto;
    TResultEncoding OutputEncoding = TResultEncoding::Cp932;
    // Instead of the matrix, each person's this many most similar others;
    // 0: the matrix.
    std::size_t Top = 0;
    // Instead of the matrix, each person's group: the clustering cut into
    // Groups groups, or with GroupsAuto into the number of 2..10 with the
    // largest mean silhouette width.
    bool HasGroups = false;
    std::int32_t Groups = 0;
    bool GroupsAuto = false;
    TLinkage Linkage = TLinkage::Average;
    bool HasLinkage = false;
    // Inclusive ranges of item numbers (1..); empty: all items.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ItemRanges;
};
