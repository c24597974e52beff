#pragma once
// The reader's reasons and findings in the command's words: one Japanese
// sentence each, UTF-8.
#include "read/TCsvLoadResult.h"
#include "read/TReadAccount.h"

#include <string>
#include <vector>

// Why the file could not be read, e.g. "ファイルがありません".
std::string LoadErrorText(const TCsvLoadResult& result);

// One sentence for each finding of the account, the damage first. With
// `cellsAreGaps`, cells without a number are told of as left out of their
// pairs rather than taken as 0.
std::vector<std::string> FindingTexts(const TReadAccount& account, bool cellsAreGaps = false);
