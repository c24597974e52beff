#pragma once
// The reader's reasons and its account of a file: one Japanese sentence
// each, UTF-8. The findings have no closing "。": the command prints them as
// lines, the windows close them.
#include <string>
#include <vector>

#include "read/TCsvLoadResult.h"
#include "read/TReadAccount.h"

namespace Words {

// Why the file could not be read, e.g. "ファイルがありません". With
// `regularFilesOnly` (the windows), pipes and devices were refused as such.
std::string LoadErrorText(const TCsvLoadResult& result, bool regularFilesOnly = false);

// What the table lacks of the file (a quote never closed, bytes dropped),
// one sentence each.
std::vector<std::string> DamageTexts(const TReadAccount& account);

// Every finding of the account, the damage first. With `cellsAreGaps`,
// cells without a number are told of as left out of their pairs rather than
// taken as 0.
std::vector<std::string> FindingTexts(const TReadAccount& account, bool cellsAreGaps = false);

// The status bar line after a read: how many persons and items were read,
// then each finding in short, each closed with "。".
std::string ReadAccountStatusText(const TReadAccount& account);

// The warning for a file that gives nothing to show or whose table lacks
// part of the file, its sentences on lines of their own; empty when there
// is nothing to warn of.
std::string ReadAccountWarningText(const TReadAccount& account, const std::string& fileName);

}  // namespace Words
