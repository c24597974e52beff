#pragma once
// The texts of the result matrix, shared by the result grid and the batch
// command: cell texts, and the whole result file.
//
// Cell (col, row), both from 0: the diagonal (the corner included) is empty;
// row 0 and column 0 hold the persons' labels; every other cell holds the
// similarity of persons col-1 and row-1 as FormatFloat("0." + n zeros) gives it.
// An order of the persons may put them in other places: the same for the
// rows and the columns, for the cells and the file alike.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/TTextList.h"
#include "text/TNumberFormat.h"

class TCalculator;
class TExactValues;

// The encoding of the result file: CP932 without byte-order mark (the
// default), or a UTF-8 byte-order mark and UTF-8.
enum class TResultEncoding { Cp932, Utf8 };

// Persons' labels with characters that CP932 lacks.
struct TLabelsNotInCp932 {
    std::uint64_t Count = 0;
    std::u16string First;  // the first such label, empty when there is none
};

class TResultMatrixText {
public:
    // Values are written with `format`'s decimal separator.
    explicit TResultMatrixText(TNumberFormat format);

    // Not owned; null shows nothing. Goes back to file order.
    void SetCalculator(const TCalculator* calculator);
    const TCalculator* GetCalculator() const;
    // The persons' labels in file order (a data set's Labels()), shared so
    // that they outlive the data set; a person without one has an empty
    // label.
    void SetLabels(std::shared_ptr<const TTextList> labels);
    // The label of person p (file order, from 0).
    std::u16string GetLabel(int person) const;
    void SetDecimals(int decimals);
    void SetEncoding(TResultEncoding encoding);
    // The labels that a CP932 result file writes with a '?' for each
    // character CP932 lacks (the replacement character U+FFFD aside, which
    // stands for text the reader could not read and is always written so).
    TLabelsNotInCp932 FindLabelsNotInCp932() const;
    // The same for the first `persons` of `labels` (a person without one
    // has an empty label).
    static TLabelsNotInCp932 FindLabelsNotInCp932(const TTextList& labels, std::size_t persons);
    // "0." followed by the decimals' zeros; empty until SetDecimals.
    const std::u16string& GetFloatFormat() const;
    // With blank set, a pair the calculator has not computed yet (at or past
    // GetPairsDone in pair order) is an empty cell and an empty field instead
    // of the 0 the calculator reads for it. Off by default; a finished
    // calculation gives the same texts either way.
    void SetBlankPairsNotDone(bool blank);
    // Whether cell (col, row) shows a computed similarity: a value cell off
    // the diagonal that is not blank. A pair without a value (NaN) is blank,
    // an empty cell and an empty field, whatever the setting above.
    bool IsValueShown(int col, int row) const;
    // Whether the pair of persons a and b (file order, from 0, a != b) has
    // a value to show.
    bool IsPairShown(int a, int b) const;

    // Row and column p (from 1) show person order[p-1]. Empty: file order.
    // Throws std::invalid_argument unless `order` is empty or holds every
    // person of the calculator exactly once.
    void SetOrder(std::vector<std::int32_t> order);
    const std::vector<std::int32_t>& GetOrder() const;
    // The person shown at row and column `position` (from 1).
    int PersonAt(int position) const;

    // Number of rows and of columns: persons + 1, but a single cell with no persons.
    int GetSize() const;
    std::u16string GetCellText(int col, int row) const;

    // The whole result file: one comma-text line per row, CR LF after every
    // line, in the encoding set (CP932 without byte-order mark by default).
    std::string BuildCsvFile() const;
    // The cells of the file, labels included: GetSize() squared.
    std::uint64_t GetCellCount() const;
    // The same bytes handed to `sink` in blocks of at most a few hundred
    // kilobytes, in order, made by up to `threads` threads (0: one per
    // core); a handful of blocks is all that is held at any time, whatever
    // the number of persons. `progress` hears, after each block, how many
    // cells have gone to the sink.
    void WriteCsvFile(const std::function<void(std::string_view bytes)>& sink, unsigned threads = 0,
                      const std::function<void(std::uint64_t cellsWritten)>& progress = {}) const;
    // Saves the result file (see sys/AtomicFileWriter.h for how); throws
    // std::runtime_error (UTF-8 message) and leaves a file that was to be
    // replaced untouched on failure.
    void SaveToCsvFile(const std::string& fileName, unsigned threads = 0,
                       const std::function<void(std::uint64_t cellsWritten)>& progress = {}) const;

    // The text of one value cell holding `value`.
    std::u16string FormatValue(long double value) const;
    // The text of the cell of persons a and b (file order, a != b), whose
    // value is `value`: FormatValue(value), but for a calculator in exact
    // arithmetic (TExactValues) with decimals set, the correctly rounded
    // decimal of the pair's exact value.
    std::u16string FormatPairValue(int a, int b, long double value) const;

    // The value fields of one line of the result file, for a line written
    // apart from the rest (a part of the persons' lines made elsewhere): for
    // each of `count` values a comma and the value's field, an empty field
    // for a NaN and at position `diagonal`; the bytes WriteCsvFile writes
    // for those values outside exact arithmetic.
    void AppendValueFields(std::string& out, const long double* values, std::size_t count, std::size_t diagonal) const;

    // A cell text as a field of the result file in `encoding`, quoted when
    // it holds a comma, a double quote or a control character or blank.
    static std::string FileField(std::u16string_view text, TResultEncoding encoding);

private:
    // Pairs before this one in pair order are shown; the rest are blank.
    std::uint64_t PairsShown() const;

    TNumberFormat format;
    const TCalculator* calculator = nullptr;
    // The calculator's exact values, when it has them.
    const TExactValues* exact = nullptr;
    std::shared_ptr<const TTextList> labels;
    std::vector<std::int32_t> order;
    bool blankPairsNotDone = false;
    std::u16string floatFormat;
    int decimals = -1;
    TResultEncoding encoding = TResultEncoding::Cp932;
};
