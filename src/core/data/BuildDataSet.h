#pragma once
// Turns a loaded table into the header list (row 0) and the person list (rows 1..).
#include "data/TCsv.h"
#include "data/TNumberFormat.h"
#include "data/TPerson.h"

// Replaces both lists; value cells are read with `format`'s decimal separator.
// False, with both lists empty, when the table has no rows.
bool BuildDataSet(const TCsv& csv, TNumberFormat format, THeaderList& headers, TPersonList& persons);
