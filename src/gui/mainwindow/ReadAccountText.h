#pragma once
// The reader's reasons and its account of a file in the main window's words.
#include "read/TCsvLoadResult.h"
#include "read/TReadAccount.h"

#include <QString>

// Why the file could not be read, as a sentence: "ファイルがありません。"
QString LoadErrorText(const TCsvLoadResult& result);

// The status bar line after a read: how many persons and items were read,
// then each finding in short.
QString ReadAccountStatusText(const TReadAccount& account);

// The warning for a file that gives nothing to show or whose table lacks
// part of the file; empty when there is nothing to warn of.
QString ReadAccountWarningText(const TReadAccount& account, const QString& fileName);
