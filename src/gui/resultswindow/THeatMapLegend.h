#pragma once
// The legend of the heat map: the colour ramp with its ends and middle
// marked, under the measure's name. A widget for the results window, and
// the painting it shares with the exported picture.
#include <QWidget>

#include "resultswindow/THeatMapPalette.h"
#include "text/TNumberFormat.h"

class QPainter;

class THeatMapLegend : public QWidget {
    Q_OBJECT
public:
    THeatMapLegend(TNumberFormat format, QWidget* parent = nullptr);

    void SetPalette(const THeatMapPalette& palette);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Paints the legend into `area` with the painter's font and pen.
    static void Paint(QPainter& painter, const QRect& area, const THeatMapPalette& palette, TNumberFormat format);
    // The height Paint needs for a font of `lineHeight` pixels.
    static int HeightFor(int lineHeight);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TNumberFormat FFormat;
    THeatMapPalette FPalette;
};
