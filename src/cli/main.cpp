// tavrin-matrix: the similarity matrix of a CSV file, written exactly as the
// results window saves it after a finished calculation.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "ErrorText.h"
#include "ReadAccountText.h"
#include "TMatrixCommandLine.h"
#include "TProgressLine.h"
#include "TavrinVersion.h"
#include "analysis/NearestNeighbours.h"
#include "calc/CalculatorFactory.h"
#include "data/BuildDataSet.h"
#include "output/TNeighbourListText.h"
#include "output/TResultMatrixText.h"
#include "read/TCsv.h"
#include "read/TextEncoding.h"
#include "sys/AtomicFileWriter.h"
#include "sys/MemoryEstimate.h"
#include "sys/WriteAll.h"
#include "text/TNumberFormat.h"

namespace {

std::string Reason(int error)
{
    return std::generic_category().message(error);
}

void WriteStandardOutput(std::string_view bytes)
{
    if (const int error = WriteAll(STDOUT_FILENO, bytes); error != 0)
        throw std::runtime_error("標準出力に書き込めません: " + Reason(error));
}

// The descriptor the result goes to when it is one of the standard ones
// (no -o, "-o -", or -o naming one such as /dev/stdout), -1 for a file.
int ResultDescriptor(const TMatrixCommandLine& command)
{
    if (!command.HasOutput || command.Output == "-")
        return STDOUT_FILENO;
    return OwnDescriptorNamed(command.Output);
}

// A result on the terminal is not mixed with the percentage.
bool QuietWhileWriting(const TMatrixCommandLine& command)
{
    const int fd = ResultDescriptor(command);
    return fd >= 0 && ::isatty(fd) == 1;
}

// "-o -" is standard output, as no -o.
bool WritesToFile(const TMatrixCommandLine& command)
{
    return command.HasOutput && command.Output != "-";
}

// A calculation that cannot fit is refused before it starts, not after
// minutes of work.
void CheckMemory(std::uint64_t needed)
{
    const std::optional<std::uint64_t> available = AvailableMemoryBytes();
    if (available && needed > *available)
        throw std::runtime_error("メモリが足りません: この計算には約 " + MemorySizeText(needed) +
                                 " 必要ですが、使えるのは約 " + MemorySizeText(*available) + " です");
}

void Report(std::string_view message);

// The input as the messages name it.
std::string InputName(const TMatrixCommandLine& command)
{
    return command.Input == "-" ? std::string("標準入力") : "ファイル '" + command.Input + "'";
}

// Each finding of the account as a warning; under --strict as an error that
// ends the run.
void ReportFindings(const TMatrixCommandLine& command, const TReadAccount& account)
{
    const std::vector<std::string> findings = FindingTexts(account, command.Options.Missing == TMissingRule::Pairwise);
    for (const std::string& finding : findings)
        Report((command.Strict ? "" : "warning: ") + finding);
    if (command.Strict && !findings.empty())
        throw std::runtime_error(InputName(command) + " に上の問題があるため中止しました (--strict)");
}

// Labels that a CP932 result file cannot hold are written with '?' for the
// characters CP932 lacks: a warning, or under --strict an error before
// anything is computed.
void ReportLabelsNotInCp932(const TMatrixCommandLine& command, const TResultMatrixText& text)
{
    if (command.OutputEncoding != TResultEncoding::Cp932)
        return;
    const TLabelsNotInCp932 labels = text.FindLabelsNotInCp932();
    if (labels.Count == 0)
        return;
    const std::string finding = "CP932 で書けない文字を含むラベルが " + std::to_string(labels.Count) +
        " 個あり、その文字は ? になります (最初: '" + ToUtf8(labels.First) +
        "'、--output-encoding utf-8 ならそのまま書けます)";
    if (command.Strict)
        throw std::runtime_error(finding + " (--strict)");
    Report("warning: " + finding);
}

// With pairwise gaps, how many pairs had no value.
void ReportPairsWithoutValue(const TMatrixCommandLine& command, std::uint64_t without)
{
    if (without == 0)
        return;
    Report("共通の回答が " + std::to_string(command.Options.MinItems) + " 項目に満たない" +
           (command.Options.Measure == TMeasure::Tendency ? "か、値にばらつきのない" : "") + "ペア " +
           std::to_string(without) + " 組は値がなく、" +
           (command.Top > 0 ? "どの人の一覧にも入れませんでした" : "空のフィールドにしました"));
}

// Each person's most similar others instead of the matrix, which is never
// held: memory grows with the persons times --top, not with the pairs.
int RunNearest(const TMatrixCommandLine& command, TNumberFormat numberFormat, TPersonList persons,
               std::vector<std::int32_t> items, TMissingCells missing, const std::shared_ptr<const TTextList>& labels)
{
    CheckMemory(NeighbourSearchMemoryBytes(persons.size(), items.size(), command.Top));
    TCalcOptions options = command.Options;
    options.Store = TPairStore::None;
    const std::unique_ptr<TCalculator> calculator =
        CreateCalculator(options, std::move(persons), std::move(items), missing);
    missing = TMissingCells();  // the calculator has its own gaps
    {
        TResultMatrixText labelText(numberFormat);
        labelText.SetCalculator(calculator.get());
        labelText.SetLabels(labels);
        ReportLabelsNotInCp932(command, labelText);
    }

    // One percentage over computing the pairs and writing the lines.
    const std::uint64_t n = static_cast<std::uint64_t>(calculator->GetPersonCount());
    const std::uint64_t pairs = calculator->GetPairCount();
    const std::uint64_t lines = 1 + n * (n < 2 ? 0 : std::min<std::uint64_t>(command.Top, n - 1));
    TProgressLine progress(pairs + lines);
    std::uint64_t pairsWithoutValue = 0;
    const std::vector<std::vector<TNeighbour>> lists = FindNearestNeighbours(
        *calculator, command.Top, command.Threads, [&progress](std::uint64_t done) { progress.Update(done); },
        &pairsWithoutValue);
    const TNeighbourListText text(*labels, lists, numberFormat, command.Decimals, command.OutputEncoding);
    const bool quietWhileWriting = QuietWhileWriting(command);
    if (quietWhileWriting)
        progress.Clear();
    const auto written = [&](std::uint64_t done) {
        if (!quietWhileWriting)
            progress.Update(pairs + done);
    };
    if (WritesToFile(command))
        text.SaveToCsvFile(command.Output, command.Threads, written);
    else
        text.WriteCsvFile(WriteStandardOutput, command.Threads, written);
    ReportPairsWithoutValue(command, pairsWithoutValue);
    return 0;
}

int Run(const TMatrixCommandLine& command, TNumberFormat numberFormat)
{
    TDataSet dataSet;
    TReadAccount account;
    bool hasRows = false;
    {
        // The table goes once the data set is built.
        TCsv csv;
        csv.SetEncoding(command.Encoding);
        // Pipes, terminals and devices are read to their end; opening a
        // named pipe does not wait for its writer.
        const TCsvLoadResult loaded = command.Input == "-" ? csv.LoadDescriptor(STDIN_FILENO)
                                                           : csv.Load(command.Input.c_str(), {}, TCsv::TSources::Any);
        if (!loaded)
            throw std::runtime_error(InputName(command) + " を読み込めません: " + LoadErrorText(loaded));
        hasRows = BuildDataSet(csv, numberFormat, dataSet, &account);
    }
    ReportFindings(command, account);
    if (account.Bytes == 0)
        throw std::runtime_error(InputName(command) + " は空です");
    if (!hasRows)
        throw std::runtime_error(InputName(command) + " に行がありません");
    if (dataSet.ItemCount() == 0)
        throw std::runtime_error(InputName(command) + " に項目の列がありません");
    const std::vector<std::int32_t> chosenItems = command.ItemIndices(static_cast<std::uint32_t>(dataSet.ItemCount()));
    if (command.Top == 0)
        CheckMemory(CalculationMemoryBytes(dataSet.PersonCount(), chosenItems.size()));
    // The calculation works on copies of the chosen items; the data set goes
    // once they are made, all but the labels.
    TChosenItems chosen = ChooseItems(dataSet, chosenItems);
    const std::shared_ptr<const TTextList> labels = dataSet.Labels();
    dataSet = TDataSet();
    TPersonList persons = std::move(chosen.Persons);
    std::vector<std::int32_t> items = std::move(chosen.Items);
    TMissingCells missing = std::move(chosen.Missing);

    if (command.Top > 0)
        return RunNearest(command, numberFormat, std::move(persons), std::move(items), std::move(missing), labels);

    const std::unique_ptr<TCalculator> calculator =
        CreateCalculator(command.Options, std::move(persons), std::move(items), missing);
    missing = TMissingCells();  // the calculator has its own gaps
    TResultMatrixText text(numberFormat);
    text.SetCalculator(calculator.get());
    text.SetLabels(labels);
    text.SetDecimals(command.Decimals);
    text.SetEncoding(command.OutputEncoding);
    ReportLabelsNotInCp932(command, text);

    // One percentage over computing the pairs and writing the cells.
    const std::uint64_t pairs = calculator->GetPairCount();
    TProgressLine progress(pairs + text.GetCellCount());
    calculator->RunAll(command.Threads, [&progress](std::uint64_t done) { progress.Update(done); });
    const bool quietWhileWriting = QuietWhileWriting(command);
    if (quietWhileWriting)
        progress.Clear();
    const auto written = [&](std::uint64_t cells) {
        if (!quietWhileWriting)
            progress.Update(pairs + cells);
    };
    if (WritesToFile(command))
        text.SaveToCsvFile(command.Output, command.Threads, written);
    else
        text.WriteCsvFile(WriteStandardOutput, command.Threads, written);
    if (command.Options.Missing == TMissingRule::Pairwise)
        ReportPairsWithoutValue(command, calculator->GetPairsWithoutValue());
    return 0;
}

void Report(std::string_view message)
{
    std::string line = "tavrin-matrix: ";
    // One line, whatever a file name holds.
    for (const char c : message)
        line += c == '\n' || c == '\r' ? ' ' : c;
    line += '\n';
    // Best effort: there is nowhere else to report to.
    WriteAll(STDERR_FILENO, line);
}

}  // namespace

int main(int argc, char** argv)
{
    // The decimal separator follows the user's locale, as in the windows; it
    // is read here, once, before any other thread starts.
    std::setlocale(LC_ALL, "");
    const TNumberFormat numberFormat = TNumberFormat::FromProcessLocale();
    RemoveTemporaryOnFatalSignals();

    try {
        const TMatrixCommandLine command = TMatrixCommandLine::Parse(std::vector<std::string>(argv, argv + argc));
        if (command.Help) {
            WriteStandardOutput(TMatrixCommandLine::HelpText());
            return 0;
        }
        if (command.Version) {
            WriteStandardOutput(std::string("tavrin-matrix ") + TavrinVersion + "\n");
            return 0;
        }
        return Run(command, numberFormat);
    } catch (const EUsageError& e) {
        Report(std::string(e.what()) + " (使い方は --help)");
        return 2;
    } catch (const std::exception& e) {
        Report(ErrorText(e));
        return 1;
    }
}
