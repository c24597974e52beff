/*
 * Draws a palette's colour ramp under the measure's name, with three ticks below it at low, middle
 * and high. The tick values are written with the number format's decimal separator. The static
 * Paint does all the drawing, so the widget's paintEvent and the exported image share it.
 * HeightFor gives the height that this layout needs, both for the widget's size hints and for the
 * image's room.
 */
#include "resultswindow/THeatMapLegend.h"

#include <QPainter>

#include <array>

namespace {

constexpr int RampHeight = 12;
constexpr int Gap = 2;

QString MeasureName(TMeasure measure)
{
    return measure == TMeasure::Tendency ? QStringLiteral("傾向近似性") : QStringLiteral("値近似性");
}

QString TickText(double value, TNumberFormat format)
{
    // QString::number gives the shortest form, such as -1, 0, 0.5 or 1. Only the point is swapped
    // for the separator.
    return QString::number(value).replace(QLatin1Char('.'), QChar(format.DecimalSeparator()));
}

}  // namespace

THeatMapLegend::THeatMapLegend(TNumberFormat format, QWidget* parent) : QWidget(parent), FFormat(format)
{
    setObjectName(QStringLiteral("HeatMapLegend"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void THeatMapLegend::SetPalette(const THeatMapPalette& palette)
{
    FPalette = palette;
    update();
}

int THeatMapLegend::HeightFor(int lineHeight)
{
    // The name line, a gap, the ramp, a gap for the tick marks, and the line of tick texts.
    return 2 * lineHeight + RampHeight + 2 * Gap;
}

QSize THeatMapLegend::sizeHint() const
{
    return {160, HeightFor(fontMetrics().height())};
}

QSize THeatMapLegend::minimumSizeHint() const
{
    return {60, HeightFor(fontMetrics().height())};
}

void THeatMapLegend::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    // Insets 2 pixels on each side. The pen comes from the widget palette's window text colour.
    Paint(painter, rect().adjusted(2, 0, -2, 0), FPalette, FFormat);
}

void THeatMapLegend::Paint(QPainter& painter, const QRect& area, const THeatMapPalette& palette, TNumberFormat format)
{
    const QFontMetrics metrics = painter.fontMetrics();
    const int line = metrics.height();
    painter.save();
    painter.drawText(QRect(area.left(), area.top(), area.width(), line), Qt::AlignLeft | Qt::AlignVCenter,
                     MeasureName(palette.GetMeasure()));

    // Margins that let the end ticks' texts stand centred on the ends.
    const std::array<double, 3> ticks{palette.GetLow(), (palette.GetLow() + palette.GetHigh()) / 2, palette.GetHigh()};
    // Half the wider end text plus one pixel. For example, end texts 7 pixels wide give 7 / 2 + 1
    // = 4.
    const int margin = std::max(metrics.horizontalAdvance(TickText(ticks.front(), format)),
                                metrics.horizontalAdvance(TickText(ticks.back(), format))) /
            2 +
        1;
    // At least 2 pixels wide, so the loop below always spans both ends of the ramp.
    const QRect ramp(area.left() + margin, area.top() + line + Gap, std::max(area.width() - 2 * margin, 2), RampHeight);
    for (int x = 0; x < ramp.width(); ++x) {
        // Each pixel column is coloured at its fraction of the width, from 0 at the left to 1 at
        // the right.
        const double position = ramp.width() > 1 ? static_cast<double>(x) / (ramp.width() - 1) : 0.0;
        painter.fillRect(QRect(ramp.left() + x, ramp.top(), 1, ramp.height()), palette.ColorAt(position));
    }
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(ramp.adjusted(0, 0, -1, -1));
    for (const double tick : ticks) {
        const double position = (tick - palette.GetLow()) / (palette.GetHigh() - palette.GetLow());
        // The tick is rounded to the nearest pixel column. The middle tick sits at position 0.5.
        const int x = ramp.left() + static_cast<int>(position * (ramp.width() - 1) + 0.5);
        painter.drawLine(x, ramp.bottom(), x, ramp.bottom() + Gap);
        const QString text = TickText(tick, format);
        const int width = metrics.horizontalAdvance(text);
        // The text is centred on its tick, with one spare pixel on each side.
        painter.drawText(QRect(x - width / 2 - 1, ramp.bottom() + Gap, width + 2, line), Qt::AlignCenter, text);
    }
    painter.restore();
}
