/*
 * Provides the input and reporting steps shared by the matrix commands. A program name kept in a
 * function-local static prefixes each line written to standard error, and Report turns any message
 * into one such line. ReadDataSet reads the CSV from a file or from standard input and builds the
 * data set. It then reports the reader's findings and rejects inputs with no bytes, no rows or no
 * item columns. Lines reported before SetProgramName carry the default name.
 */
#include "MatrixInput.h"

#include <unistd.h>

#include <stdexcept>

#include "ErrorWords.h"
#include "ReadWords.h"
#include "data/BuildDataSet.h"
#include "read/TCsv.h"
#include "read/TextEncoding.h"
#include "sys/WriteAll.h"

namespace MatrixInput {

namespace {

std::string& Name()
{
    // The static is built on the first call, so Report can run before any other initialisation has
    // set a name.
    static std::string name = "tavrin-matrix";
    return name;
}

}  // namespace

void SetProgramName(std::string_view name)
{
    Name() = std::string(name);
}

const std::string& ProgramName()
{
    return Name();
}

void Report(std::string_view message)
{
    std::string line = Name() + ": ";
    // One line, whatever a file name holds.
    for (const char c : message)
        line += c == '\n' || c == '\r' ? ' ' : c;
    line += '\n';
    // Best effort: there is nowhere else to report to.
    WriteAll(STDERR_FILENO, line);
}

void WriteStandardOutput(std::string_view bytes)
{
    // WriteAll gives an error number, 0 on success; any other value becomes a runtime_error
    // carrying the system's text for it.
    if (const int error = WriteAll(STDOUT_FILENO, bytes); error != 0)
        throw std::runtime_error("標準出力に書き込めません: " + Words::SystemErrorText(error));
}

std::string InputName(const TMatrixCommandLine& command)
{
    return command.Input == "-" ? std::string("標準入力") : "ファイル '" + command.Input + "'";
}

void ReportFindings(const TMatrixCommandLine& command, const TReadAccount& account)
{
    const std::vector<std::string> findings =
        Words::FindingTexts(account, command.Options.Missing == TMissingRule::Pairwise);
    // Without --strict, each finding is prefixed "warning: ". With --strict, every finding is
    // still printed first and one error then ends the run, so the user sees all problems at once.
    for (const std::string& finding : findings)
        Report((command.Strict ? "" : "warning: ") + finding);
    if (command.Strict && !findings.empty())
        throw std::runtime_error(InputName(command) + " に上の問題があるため中止しました (--strict)");
}

void ReportLabelsNotInCp932(const TMatrixCommandLine& command, const TLabelsNotInCp932& labels)
{
    if (labels.Count == 0)
        return;
    // Only the count and the first such label are named, converted to UTF-8, however many labels
    // are affected.
    const std::string finding = "CP932 で書けない文字を含むラベルが " + std::to_string(labels.Count) +
        " 個あり、その文字は ? になります (最初: '" + ToUtf8(labels.First) +
        "'、--output-encoding utf-8 ならそのまま書けます)";
    if (command.Strict)
        throw std::runtime_error(finding + " (--strict)");
    Report("warning: " + finding);
}

void ReportPairsWithoutValue(const TMatrixCommandLine& command, std::uint64_t without, std::string_view treated)
{
    // Reports only under the pairwise rule, and within it only when some pair lacks a value.
    if (command.Options.Missing != TMissingRule::Pairwise)
        return;
    if (without != 0)
        Report("共通の回答が " + std::to_string(command.Options.MinItems) + " 項目に満たない" +
               (command.Options.Measure == TMeasure::Tendency ? "か、値にばらつきのない" : "") + "ペア " +
               std::to_string(without) + " 組は値がなく、" + std::string(treated));
}

TDataSet ReadDataSet(const TMatrixCommandLine& command, TNumberFormat numberFormat)
{
    TDataSet dataSet;
    TReadAccount account;
    bool hasRows = false;
    {
        // The table goes once the data set is built.
        TCsv csv;
        // The encoding is set before loading, so a forced choice decides how the bytes are read.
        csv.SetEncoding(command.Encoding);
        // Pipes, terminals and devices are read to their end; opening a
        // named pipe does not wait for its writer.
        const TCsvLoadResult loaded = command.Input == "-" ? csv.LoadDescriptor(STDIN_FILENO)
                                                           : csv.Load(command.Input.c_str(), {}, TCsv::TSources::Any);
        // Load failures carry the reader's reason through LoadErrorText, and nothing is built.
        if (!loaded)
            throw std::runtime_error(InputName(command) + " を読み込めません: " + Words::LoadErrorText(loaded));
        // BuildDataSet fills the data set and the account and tells whether any row was read. The
        // block ends right after, so the CSV's memory is released before the checks.
        hasRows = BuildDataSet(csv, numberFormat, dataSet, &account);
    }
    // Findings are told before the emptiness checks, so under --strict a finding ends the run
    // first.
    ReportFindings(command, account);
    // Zero bytes is checked before missing rows and items, so an empty input is called empty
    // rather than rowless.
    if (account.Bytes == 0)
        throw std::runtime_error(InputName(command) + " は空です");
    if (!hasRows)
        throw std::runtime_error(InputName(command) + " に行がありません");
    if (dataSet.ItemCount() == 0)
        throw std::runtime_error(InputName(command) + " に項目の列がありません");
    return dataSet;
}

void CheckGroups(const TMatrixCommandLine& command, std::uint64_t n)
{
    if (!command.HasGroups)
        return;
    // auto needs at least three persons; two persons fail here with their count in the message.
    if (command.GroupsAuto && n < 3)
        throw std::runtime_error("--groups auto には 3 人以上が必要です (" + InputName(command) + " は " +
                                 std::to_string(n) + " 人)");
    // A fixed group count above the number of persons fails. Under auto, Groups is 0 and this test
    // passes.
    if (static_cast<std::uint64_t>(command.Groups) > n)
        throw std::runtime_error("グループ数 " + std::to_string(command.Groups) + " は人数 (" + std::to_string(n) +
                                 " 人) 以下で指定してください");
}

}  // namespace MatrixInput
