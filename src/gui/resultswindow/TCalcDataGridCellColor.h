#pragma once
// One colour rule of the result grid: a value v with From <= v <= To (both
// ends inclusive) gets Color as its background. In a list of rules the first
// one that matches wins.
#include <QColor>

struct TCalcDataGridCellColor {
    QColor Color;
    long double From = 0;
    long double To = 0;
};
