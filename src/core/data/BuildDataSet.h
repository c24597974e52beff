#pragma once
// Turns a loaded table into the header list (row 0) and the person list (rows 1..).
#include "data/TCsv.h"
#include "data/TNumberFormat.h"
#include "data/TPerson.h"

#include "data/TReadAccount.h"

// Replaces both lists; value cells are read with `format`'s decimal separator.
// False, with both lists empty, when the table has no rows. `account`, when
// given, gets the reader's account of the table with the persons, the items
// and the item cells that count as 0 added.
bool BuildDataSet(const TCsv& csv, TNumberFormat format, THeaderList& headers, TPersonList& persons,
                  TReadAccount* account = nullptr);
