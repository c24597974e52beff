#pragma once
// Turns a loaded table into the data set: row 0 names the columns, each
// further row is a person, its first cell the label and the others the item
// values.
#include "data/TDataSet.h"
#include "read/TCsv.h"
#include "read/TReadAccount.h"
#include "text/TNumberFormat.h"

// Replaces `dataSet`; value cells are read with `format`'s decimal
// separator, and an item cell that holds no answer (empty, only spaces, not
// a number, or lacking from a short row) reads as 0 and is marked missing.
// False, with the data set empty, when the table has no rows. `account`,
// when given, gets the reader's account of the table with the persons, the
// items and the item cells that count as 0 added. Throws EDataSetTooLarge,
// with the data set empty, when it is clear that the data set will not fit
// in the memory there is: before the first row for the column names, and
// while the persons are built as soon as those built so far show it.
bool BuildDataSet(const TCsv& csv, TNumberFormat format, TDataSet& dataSet, TReadAccount* account = nullptr);
