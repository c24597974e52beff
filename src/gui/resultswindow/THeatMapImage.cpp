/*
 * Renders the heat map into an RGB32 image whose size follows the person count. Each person gets a
 * square cell of up to 32 pixels, and the matrix is capped at HeatMapImageMaxMatrixSide. The
 * matrix pixels are written straight into scan lines, one pixel row at a time, with values from
 * the model's pair values and colours from its palette. A QPainter then adds the labels, the group
 * strip and boundary lines, the optional tree, a frame and the shared legend. The progress
 * callback is asked once per pixel row, and if it refuses, the result is a null image.
 */
#include "resultswindow/THeatMapImage.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <optional>
#include <vector>

#include "calc/TCalculator.h"
#include "resultswindow/TCalcDataModel.h"
#include "resultswindow/TDendrogramView.h"
#include "resultswindow/TGroupColors.h"
#include "resultswindow/THeatMapLegend.h"

namespace {

constexpr int Margin = 8;
// The matrix aims at about this many pixels a side when persons are few.
constexpr int PreferredMatrixSide = 800;
// Keeps a handful of persons from getting huge cells: 10 persons would get 800 / 10 = 80 pixels,
// which is clamped to 32.
constexpr int MaxCell = 32;
// Labels are drawn only in cells at least this many pixels high.
constexpr int MinLabelCell = 9;
// Used for pairs whose value is empty.
const QRgb NotComputed = qRgb(235, 235, 235);
// The tree's room on the left, and the width of the groups' colour strip.
constexpr int TreeWidth = 180;
constexpr int GroupStrip = 8;

}  // namespace

QImage RenderHeatMapImage(const TCalcDataModel& model, TNumberFormat format, const QFont& font,
                          const THeatMapProgress& progress, const TDendrogramDrawing* tree)
{
    const TCalculator* calculator = model.GetCalculator();
    const int n = calculator ? calculator->GetPersonCount() : 0;
    if (n == 0)
        return {};
    // For 10 persons, cell is 32 and side is 320. For 1000 persons, 800 / 1000 is 0, so cell is
    // clamped to 1 and side is 1000. For 5000 persons, side is min(5000, 4096) = 4096, so pixels
    // sample persons.
    const int cell = std::clamp(PreferredMatrixSide / n, 1, MaxCell);
    const int side = std::min(n * cell, HeatMapImageMaxMatrixSide);

    QFont labelFont = font;
    // A cell of at least 9 pixels means at most 88 persons, because 800 / 88 = 9 but 800 / 89 = 8.
    // In that case side is always n * cell, so labels can be placed at p * cell.
    const bool labels = cell >= MinLabelCell;
    int labelSpace = 0;
    if (labels) {
        labelFont.setPixelSize(std::min(cell - 2, 14));
        const QFontMetrics metrics(labelFont);
        for (int p = 0; p < n; ++p)
            labelSpace = std::max(labelSpace, metrics.horizontalAdvance(model.GetPersonLabel(p)));
        // The widest label, capped at 300, plus a 6-pixel gap. The same room is given above the
        // matrix for the rotated labels.
        labelSpace = std::min(labelSpace, 300) + 6;
    }
    QFont legendFont = font;
    legendFont.setPixelSize(13);
    const int legendHeight = THeatMapLegend::HeightFor(QFontMetrics(legendFont).height());
    // Between 240 and 480 pixels wide, following the matrix side in between.
    const int legendWidth = std::max(240, std::min(side, 480));

    const bool groups = !model.GetGroups().empty();
    const int treeSpace = tree != nullptr && !tree->IsEmpty() ? TreeWidth : 0;
    const int stripSpace = groups ? GroupStrip + 2 : 0;
    const int left = Margin + treeSpace + labelSpace + stripSpace;
    const int top = Margin + labelSpace;
    // Wide enough for whichever reaches further, the matrix or the legend.
    const int width = std::max(left + side, Margin + legendWidth) + Margin;
    const int height = top + side + Margin + legendHeight + Margin;
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);

    // The matrix, row by row: pixel (x, y) shows the cell of the persons at
    // positions x * n / side and y * n / side.
    const THeatMapPalette& palette = model.GetPalette();
    // Maps each pixel position to the person shown there in display order. The product x * n is
    // taken in long long because 4096 times a large n can exceed int. For example, with side 4096
    // and n 5000, pixel 1 gives 5000 / 4096 = 1.
    std::vector<int> personAt(static_cast<std::size_t>(side));
    for (int x = 0; x < side; ++x)
        personAt[static_cast<std::size_t>(x)] =
            model.PersonAtRow(static_cast<int>(static_cast<long long>(x) * n / side));
    for (int y = 0; y < side; ++y) {
        if (progress && !progress(static_cast<double>(y) / side))
            return {};
        // The scan line is offset by left so that index 0 is the matrix's first column.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(top + y)) + left;
        const int rowPerson = personAt[static_cast<std::size_t>(y)];
        // When cells are several pixels high, consecutive pixel rows show the same person, so the
        // previous scan line is copied instead of recomputed.
        if (y > 0 && rowPerson == personAt[static_cast<std::size_t>(y - 1)]) {
            std::copy_n(reinterpret_cast<const QRgb*>(image.constScanLine(top + y - 1)) + left, side, line);
            continue;
        }
        for (int x = 0; x < side; ++x) {
            const int colPerson = personAt[static_cast<std::size_t>(x)];
            // The same shortcut along the row: a pixel of the same column person repeats its left
            // neighbour.
            if (x > 0 && colPerson == personAt[static_cast<std::size_t>(x - 1)]) {
                line[x] = line[x - 1];
                continue;
            }
            const std::optional<long double> value = model.GetPairValue(rowPerson, colPerson);
            line[x] = value ? palette.ColorOf(*value).rgb() : NotComputed;
        }
    }

    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(Qt::black);
    if (labels) {
        painter.setFont(labelFont);
        for (int p = 0; p < n; ++p) {
            // Labels follow display order through PersonAtRow. Line breaks become spaces so that
            // each label stays on one line.
            QString label = model.GetPersonLabel(model.PersonAtRow(p));
            label.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
            const QString shown = painter.fontMetrics().elidedText(label, Qt::ElideRight, labelSpace - 6);
            painter.drawText(QRect(Margin + treeSpace, top + p * cell, labelSpace - 6, cell),
                             Qt::AlignRight | Qt::AlignVCenter, shown);
            // Along the top, read from bottom to top.
            painter.save();
            // After the -90 degree rotation, the x axis points up. The text therefore starts 6
            // pixels above the matrix and runs upward, and the rect's height spans the column's
            // cell.
            painter.translate(left + p * cell, top - 6);
            painter.rotate(-90);
            painter.drawText(QRect(0, 0, labelSpace - 6, cell), Qt::AlignLeft | Qt::AlignVCenter, shown);
            painter.restore();
        }
    }
    // Fractional, since a capped side can leave less than one pixel per person. The strip and the
    // lines use it instead of cell.
    const double rowHeight = static_cast<double>(side) / n;
    if (groups) {
        // The groups' colours beside the rows, and a line where they change.
        for (int p = 0; p < n; ++p)
            painter.fillRect(QRectF(left - stripSpace, top + p * rowHeight, GroupStrip, rowHeight),
                             GroupColor(model.GroupOfPerson(model.PersonAtRow(p))));
        painter.setPen(QPen(QColor(20, 20, 20), 1));
        for (int p = 1; p < n; ++p) {
            // A line is drawn only where adjacent rows belong to different groups, both across and
            // down the matrix.
            if (model.GroupOfPerson(model.PersonAtRow(p)) == model.GroupOfPerson(model.PersonAtRow(p - 1)))
                continue;
            const double at = p * rowHeight;
            painter.drawLine(QPointF(left, top + at), QPointF(left + side, top + at));
            painter.drawLine(QPointF(left + at, top), QPointF(left + at, top + side));
        }
    }
    // The tree gets the room left of the labels, 4 pixels short of its width, along with the row
    // height and the matrix's top and bottom.
    if (treeSpace > 0)
        tree->Paint(painter, QRectF(Margin, top, treeSpace - 4, side), top, rowHeight, top, top + side);
    painter.setPen(QColor(96, 96, 96));
    // A frame one pixel outside the matrix on every side.
    painter.drawRect(left - 1, top - 1, side + 1, side + 1);
    painter.setPen(Qt::black);
    painter.setFont(legendFont);
    // The legend is drawn below the matrix with the legend font, in the height that HeightFor
    // reserved for that font.
    THeatMapLegend::Paint(painter, QRect(Margin, top + side + Margin, legendWidth, legendHeight), palette, format);
    painter.end();
    return image;
}
