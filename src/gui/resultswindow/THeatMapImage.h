#pragma once
// The heat map as a picture: every cell of the matrix in the order shown,
// coloured on the measure's scale (the colour rules play no part), the
// labels along the top and the left while they fit, and the legend below.
// Drawn from the values, not taken from the screen.
#include <QFont>
#include <QImage>

#include "text/TNumberFormat.h"

class TCalcDataModel;

// Up to this many pixels a side the matrix gets at least one pixel per
// person; beyond it, each pixel shows the cell at its place.
constexpr int HeatMapImageMaxMatrixSide = 4096;

// Pairs not computed yet are light grey. A null image for no persons.
QImage RenderHeatMapImage(const TCalcDataModel& model, TNumberFormat format, const QFont& font);
