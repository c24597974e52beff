#pragma once
// Turns a loaded table into the header list (row 0) and the person list (rows 1..).
#include "data/TCsv.h"
#include "data/TNumberFormat.h"
#include "data/TPerson.h"

#include "data/TMissingCells.h"
#include "data/TReadAccount.h"

// Replaces both lists; value cells are read with `format`'s decimal separator.
// False, with both lists empty, when the table has no rows. `account`, when
// given, gets the reader's account of the table with the persons, the items
// and the item cells that count as 0 added. `missing`, when given, gets the
// item cells that hold no answer (empty, only spaces, not a number, or
// lacking from a short row), which the persons read as 0.
bool BuildDataSet(const TCsv& csv, TNumberFormat format, THeaderList& headers, TPersonList& persons,
                  TReadAccount* account = nullptr, TMissingCells* missing = nullptr);
