#pragma once
// The heat map as a picture: every cell of the matrix in the order shown,
// coloured on the measure's scale (the colour rules play no part), the
// labels along the top and the left while they fit, and the legend below.
// Drawn from the values, not taken from the screen.
#include <QFont>
#include <QImage>

#include <functional>

#include "text/TNumberFormat.h"

class TCalcDataModel;

// Up to this many pixels a side the matrix gets at least one pixel per
// person; beyond it, each pixel shows the cell at its place.
constexpr int HeatMapImageMaxMatrixSide = 4096;

// Told how far the picture has come (0 to 1); false stops it.
using THeatMapProgress = std::function<bool(double done)>;

class TDendrogramDrawing;

// Pairs not computed yet are light grey. While the model has groups, a
// strip of their colours runs beside the rows and lines mark where they
// change; `tree`, when given (the rows in its leaf order), is drawn on the
// left of the labels with its cut. A null image for no persons or
// when `progress` stopped it. Reads the model only, so it may run on another
// thread while the model stays as it is.
QImage RenderHeatMapImage(const TCalcDataModel& model, TNumberFormat format, const QFont& font,
                          const THeatMapProgress& progress = {}, const TDendrogramDrawing* tree = nullptr);
