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

#include "ErrorWords.h"
#include "MatrixInput.h"
#include "TMatrixCommandLine.h"
#include "TProgressLine.h"
#include "TavrinVersion.h"
#include "analysis/GroupMeasures.h"
#include "analysis/HierarchicalClustering.h"
#include "analysis/MatrixClusterOrder.h"
#include "analysis/NearestNeighbours.h"
#include "calc/PrepareCalculation.h"
#include "calc/TExactSums.h"
#include "output/TGroupListText.h"
#include "output/TNeighbourListText.h"
#include "output/TResultMatrixText.h"
#include "read/TextEncoding.h"
#include "sys/AtomicFileWriter.h"
#include "sys/MemoryEstimate.h"
#include "sys/WriteAll.h"
#include "text/TNumberFormat.h"

namespace {

using MatrixInput::Report;
using MatrixInput::ReportLabelsNotInCp932;
using MatrixInput::ReportPairsWithoutValue;
using MatrixInput::WriteStandardOutput;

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

// The count of pairs without a value for the matrix of `calculator`, which
// is a pass over every pair: only where it is told.
void ReportPairsWithoutValue(const TMatrixCommandLine& command, const TCalculator& calculator, std::string_view treated)
{
    if (command.Options.Missing == TMissingRule::Pairwise)
        ReportPairsWithoutValue(command, calculator.GetPairsWithoutValue(), treated);
}

// Each person's most similar others instead of the matrix, which is never
// held: memory grows with the persons times --top, not with the pairs.
int RunNearest(const TMatrixCommandLine& command, TNumberFormat numberFormat, const TPreparedCalculation& prepared)
{
    TCalculator* const calculator = prepared.Calculator.get();
    // One percentage over computing the pairs and writing the lines.
    const std::uint64_t n = static_cast<std::uint64_t>(calculator->GetPersonCount());
    const std::uint64_t pairs = calculator->GetPairCount();
    const std::uint64_t lines = 1 + n * (n < 2 ? 0 : std::min<std::uint64_t>(command.Top, n - 1));
    TProgressLine progress(pairs + lines);
    std::uint64_t pairsWithoutValue = 0;
    std::vector<std::vector<TNeighbour>> lists;
    prepared.Run([&] {
        lists = FindNearestNeighbours(
            *calculator, command.Top, command.Threads, [&progress](std::uint64_t done) { progress.Update(done); },
            &pairsWithoutValue);
    });
    TNeighbourListText text(*prepared.Labels, lists, numberFormat, command.Decimals, command.OutputEncoding);
    text.SetCalculator(calculator);
    const bool quietWhileWriting = QuietWhileWriting(command);
    if (quietWhileWriting)
        progress.Clear();
    const auto written = [&](std::uint64_t done) {
        if (!quietWhileWriting)
            progress.Update(pairs + done);
    };
    prepared.Run([&] {
        if (WritesToFile(command))
            text.SaveToCsvFile(command.Output, command.Threads, written);
        else
            text.WriteCsvFile(WriteStandardOutput, command.Threads, written);
    });
    ReportPairsWithoutValue(command, pairsWithoutValue, "どの人の一覧にも入れませんでした");
    return 0;
}

// Each person's group instead of the matrix: the matrix is computed, its
// distances 1 - similarity clustered and the tree cut.
int RunGroups(const TMatrixCommandLine& command, TNumberFormat numberFormat, const TPreparedCalculation& prepared)
{
    TCalculator* const calculator = prepared.Calculator.get();
    // One percentage: the pairs, then filling the distances, clustering and
    // (for auto) filling them again for the silhouettes, a pass over the
    // pairs each.
    const std::uint64_t pairs = calculator->GetPairCount();
    const std::uint64_t stages = command.GroupsAuto ? 5 : 3;
    TProgressLine progress(pairs * stages);
    prepared.Run(
        [&] { calculator->RunAll(command.Threads, [&progress](std::uint64_t done) { progress.Update(done); }); });
    const TAnalysisRun analysis(
        [&](double share) {
            progress.Update(pairs + static_cast<std::uint64_t>(share * static_cast<double>(pairs * (stages - 1))));
        },
        {});
    const double part = 1.0 / static_cast<double>(stages - 1);

    TDistanceMatrix distances(calculator->GetPersonCount());
    FillDistances(distances, *calculator, analysis.Part(0, part));
    const TDendrogram tree = ClusterPersons(distances, command.Linkage, analysis.Part(part, 2 * part));
    std::int32_t groupCount = command.Groups;
    if (command.GroupsAuto) {
        FillDistances(distances, *calculator, analysis.Part(2 * part, 3 * part));
        const std::vector<TSilhouette> widths = MeanSilhouettes(distances, tree, 10, analysis.Part(3 * part, 1));
        groupCount = BestGroupCount(widths);
        TResultMatrixText width(numberFormat);
        width.SetDecimals(2);
        for (const TSilhouette& s : widths)
            if (s.Groups == groupCount)
                Report("グループ数 " + std::to_string(groupCount) + " (平均シルエット幅 " +
                       ToUtf8(width.FormatValue(s.MeanWidth)) + ") を選びました");
    }
    distances = TDistanceMatrix();
    const std::vector<std::int32_t> groups = CutIntoGroups(tree, groupCount);
    progress.Clear();
    const TGroupListText text(*prepared.Labels, groups, command.OutputEncoding);
    if (command.HasOutput)
        text.SaveToCsvFile(command.Output);
    else
        text.WriteCsvFile(WriteStandardOutput);
    ReportPairsWithoutValue(command, *calculator, "距離 2 (最も遠い) として扱いました");
    return 0;
}

int Run(const TMatrixCommandLine& command, TNumberFormat numberFormat)
{
    TDataSet dataSet = MatrixInput::ReadDataSet(command, numberFormat);
    const std::vector<std::int32_t> chosenItems = command.ItemIndices(static_cast<std::uint32_t>(dataSet.ItemCount()));
    MatrixInput::CheckGroups(command, dataSet.PersonCount());
    // The calculation works on copies of the chosen items; the data set goes
    // once they are made, all but the labels.
    TCalculationRequest request{.Options = command.Options,
                                .Items = chosenItems,
                                .Top = command.Top,
                                .CheckLabelsForCp932 = command.OutputEncoding == TResultEncoding::Cp932,
                                .ExtraBytes = command.HasGroups ? ClusteringMemoryBytes(dataSet.PersonCount()) : 0};
    const TPreparedCalculation prepared = PrepareCalculation(std::move(dataSet), request);
    request = TCalculationRequest();
    ReportLabelsNotInCp932(command, prepared.LabelsNotInCp932);
    if (command.HasGroups)
        return RunGroups(command, numberFormat, prepared);
    if (command.Top > 0)
        return RunNearest(command, numberFormat, prepared);

    TCalculator* const calculator = prepared.Calculator.get();
    TResultMatrixText text(numberFormat);
    text.SetCalculator(calculator);
    text.SetLabels(prepared.Labels);
    text.SetDecimals(command.Decimals);
    text.SetEncoding(command.OutputEncoding);

    // One percentage over computing the pairs and writing the cells.
    const std::uint64_t pairs = calculator->GetPairCount();
    TProgressLine progress(pairs + text.GetCellCount());
    prepared.Run(
        [&] { calculator->RunAll(command.Threads, [&progress](std::uint64_t done) { progress.Update(done); }); });
    const bool quietWhileWriting = QuietWhileWriting(command);
    if (quietWhileWriting)
        progress.Clear();
    const auto written = [&](std::uint64_t cells) {
        if (!quietWhileWriting)
            progress.Update(pairs + cells);
    };
    prepared.Run([&] {
        if (WritesToFile(command))
            text.SaveToCsvFile(command.Output, command.Threads, written);
        else
            text.WriteCsvFile(WriteStandardOutput, command.Threads, written);
    });
    ReportPairsWithoutValue(command, *calculator, "空のフィールドにしました");
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // The decimal separator follows the user's locale, as in the windows; it
    // is read here, once, before any other thread starts.
    std::setlocale(LC_ALL, "");
    const TNumberFormat numberFormat = TNumberFormat::FromProcessLocale();
    RemoveTemporaryOnFatalSignals();
    ShareOneHeapUnderAddressLimit();

    try {
        const TMatrixCommandLine command = TMatrixCommandLine::Parse(std::vector<std::string>(argv, argv + argc));
        if (command.Help) {
            WriteStandardOutput(TMatrixCommandLine::HelpText());
            return 0;
        }
        // The product loop of the exact sums: TAVRIN_KERNEL or the best this
        // processor runs; a wrong choice ends the run before any reading.
        const std::string kernel = TExactSums::ChosenKernel();
        if (command.Version) {
            WriteStandardOutput(std::string("tavrin-matrix ") + TavrinVersion + "\nkernel: " + kernel + "\n");
            return 0;
        }
        return Run(command, numberFormat);
    } catch (const EUsageError& e) {
        Report(std::string(e.what()) + " (使い方は --help)");
        return 2;
    } catch (const std::exception& e) {
        Report(Words::ErrorText(e));
        return 1;
    }
}
