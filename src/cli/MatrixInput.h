#pragma once
// What tavrin-matrix and tavrin-matrix-mpi share around the calculation:
// reading the input into a data set with its checks, and the lines they
// tell the user on standard error, each starting with the program's name.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "TMatrixCommandLine.h"
#include "data/TDataSet.h"
#include "output/TResultMatrixText.h"
#include "read/TReadAccount.h"
#include "text/TNumberFormat.h"

namespace MatrixInput {

// The name that starts every line told (by default "tavrin-matrix").
void SetProgramName(std::string_view name);
const std::string& ProgramName();

// One line on standard error: the program's name, then `message` on one line
// whatever a file name holds. Best effort.
void Report(std::string_view message);

// Writes to standard output; throws std::runtime_error when it cannot.
void WriteStandardOutput(std::string_view bytes);

// The input as the messages name it.
std::string InputName(const TMatrixCommandLine& command);

// Each finding of the account as a warning; under --strict as an error that
// ends the run.
void ReportFindings(const TMatrixCommandLine& command, const TReadAccount& account);

// Labels that a CP932 result file cannot hold: a warning, or under --strict
// an error before anything is computed.
void ReportLabelsNotInCp932(const TMatrixCommandLine& command, const TLabelsNotInCp932& labels);

// Tells how many pairs had no value, and how the output treated them.
void ReportPairsWithoutValue(const TMatrixCommandLine& command, std::uint64_t without, std::string_view treated);

// Reads the input of the command into a data set and checks that there is
// something to compare (not empty, rows, items); the reader's findings are
// told (ReportFindings). Throws std::runtime_error with the message to tell.
TDataSet ReadDataSet(const TMatrixCommandLine& command, TNumberFormat numberFormat);

// The groups asked for fit the persons; throws std::runtime_error otherwise.
void CheckGroups(const TMatrixCommandLine& command, std::uint64_t persons);

}  // namespace MatrixInput
