#pragma once
// The colour scales of the heat map: perceptually uniform ramps over the
// range a measure's values can take. Value similarity (0..1) runs from dark
// violet through teal to yellow; tendency similarity (-1..1) is diverging,
// blue for negative, light grey at 0, red for positive.
#include <QColor>
#include <QString>

#include "calc/TCalcOptions.h"

class THeatMapPalette {
public:
    explicit THeatMapPalette(TMeasure measure = TMeasure::Value);

    TMeasure GetMeasure() const { return FMeasure; }
    // The ends of the scale: 0 and 1, or -1 and 1.
    double GetLow() const;
    double GetHigh() const;

    // The colour of `value`; values beyond the ends take the end's colour, a
    // value that is not a number the middle grey of neither ramp.
    QColor ColorOf(long double value) const;
    // The colour at `position` along the ramp, 0 (low end) to 1 (high end).
    QColor ColorAt(double position) const;
    // Black or white, whichever reads better on `background`.
    static QColor TextColorOn(const QColor& background);

private:
    TMeasure FMeasure;
};
