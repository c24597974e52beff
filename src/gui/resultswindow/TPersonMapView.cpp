/*
 * Draws persons as dots on a two-axis map, scaled to fit the widget with one scale for both axes
 * and coloured by group, and finds the dot under the pointer for tooltips. SetMap stores the
 * coordinates and caches their bounds. PlotArea, PointIn, PersonAt and Paint all turn map values
 * into pixels from those bounds. Paint serves both the screen through paintEvent and RenderImage,
 * so a saved picture has the same layout as the widget. Hit tests recompute the plot from the
 * current widget size, so they follow resizes.
 */
#include "resultswindow/TPersonMapView.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <utility>

#include "resultswindow/TGroupColors.h"

namespace {

constexpr int Margin = 10;
// Room for the axis captions below and on the left.
constexpr int CaptionSpace = 22;
// A point's radius, and how far from it the pointer still finds it.
constexpr double PointRadius = 3.5;
constexpr double HoverReach = 6;
// The colour for group 0 and for persons past the end of FGroups, so a map drawn before any
// grouping shows every dot in this grey.
const QColor Ungrouped(70, 70, 70);

}  // namespace

// With auto-fill on the base role, the widget is cleared to the palette's base colour before each
// paint, so Paint only draws on top; RenderImage fills its own white instead.
TPersonMapView::TPersonMapView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PersonMapView"));
    setAccessibleName(QStringLiteral("人の地図"));
    setMouseTracking(true);
    setMinimumSize(160, 160);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
}

// The bounds stay at zero for an empty map, which HasMap and Paint treat as nothing to draw. Y is
// read with X's indices everywhere, so the two lists must be the same length.
void TPersonMapView::SetMap(TPersonMap map, std::function<QString(int person)> label)
{
    FMap = std::move(map);
    FLabel = std::move(label);
    FMinX = FMaxX = FMinY = FMaxY = 0;
    if (!FMap.X.empty()) {
        const auto [minX, maxX] = std::minmax_element(FMap.X.begin(), FMap.X.end());
        const auto [minY, maxY] = std::minmax_element(FMap.Y.begin(), FMap.Y.end());
        FMinX = *minX;
        FMaxX = *maxX;
        FMinY = *minY;
        FMaxY = *maxY;
    }
    update();
}

void TPersonMapView::SetGroups(std::vector<std::int32_t> groups)
{
    FGroups = std::move(groups);
    update();
}

// `axis` counts from 0 and is shown from 1, and ExplainedShares must hold an entry for it. The
// share is a fraction: 0.315 shows as 31.5 with one decimal.
QString TPersonMapView::AxisText(int axis) const
{
    return QStringLiteral("第%1軸 (%2%)").arg(axis + 1).arg(FMap.ExplainedShares[axis] * 100, 0, 'f', 1);
}

QSize TPersonMapView::sizeHint() const
{
    return {420, 380};
}

// Example: an inner area of 400 by 300 pixels with spans 2 on X and 1 on Y gives scale min(200,
// 300) = 200 and a plot of 400 by 200, centred with 50 pixels above and below. The 1e-12 floor
// keeps a zero span from dividing by zero; that axis then shrinks to a line through the centre.
QRectF TPersonMapView::PlotArea(const QRect& rect) const
{
    const QRectF inner = QRectF(rect).adjusted(Margin + CaptionSpace, Margin, -Margin, -Margin - CaptionSpace);
    // Both axes on one scale, so that distances on the map compare.
    const double spanX = std::max(FMaxX - FMinX, 1e-12);
    const double spanY = std::max(FMaxY - FMinY, 1e-12);
    const double scale = std::min(inner.width() / spanX, inner.height() / spanY);
    const QSizeF size(spanX * scale, spanY * scale);
    return QRectF(inner.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

// Linear in each axis: the minimum goes to the left or bottom edge and the maximum to the right or
// top. Example: X = 0.5 with bounds -1 and 1 on a plot at left 100 and width 400 gives 100 + 1.5 /
// 2 * 400 = 400.
QPointF TPersonMapView::PointIn(const QRectF& plot, int person) const
{
    const auto p = static_cast<std::size_t>(person);
    const double spanX = std::max(FMaxX - FMinX, 1e-12);
    const double spanY = std::max(FMaxY - FMinY, 1e-12);
    // y grows upwards on the map.
    return {plot.left() + (FMap.X[p] - FMinX) / spanX * plot.width(),
            plot.bottom() - (FMap.Y[p] - FMinY) / spanY * plot.height()};
}

QPointF TPersonMapView::PointOf(int person) const
{
    return PointIn(PlotArea(rect()), person);
}

// The reach is compared as a square, 36 for 6 pixels, so no square root is needed. Because the
// test is `<=`, the later person in file order wins a tie between two dots at the same distance.
int TPersonMapView::PersonAt(const QPoint& pos) const
{
    const QRectF plot = PlotArea(rect());
    int found = -1;
    double best = HoverReach * HoverReach;
    for (int p = 0; p < static_cast<int>(FMap.X.size()); ++p) {
        const QPointF d = PointIn(plot, p) - QPointF(pos);
        const double distance = d.x() * d.x() + d.y() * d.y();
        if (distance <= best) {
            best = distance;
            found = p;
        }
    }
    return found;
}

void TPersonMapView::Paint(QPainter& painter, const QRect& rect, const QColor& text) const
{
    if (FMap.X.empty())
        return;
    const QRectF plot = PlotArea(rect);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The axes through the centre of the persons (the map's origin).
    painter.setPen(QPen(QColor(190, 190, 190), 1, Qt::DashLine));
    const double spanX = std::max(FMaxX - FMinX, 1e-12);
    const double spanY = std::max(FMaxY - FMinY, 1e-12);
    if (FMinX <= 0 && 0 <= FMaxX) {
        const double x = plot.left() - FMinX / spanX * plot.width();
        painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    }
    if (FMinY <= 0 && 0 <= FMaxY) {
        const double y = plot.bottom() + FMinY / spanY * plot.height();
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    }
    painter.setPen(Qt::NoPen);
    for (int p = 0; p < static_cast<int>(FMap.X.size()); ++p) {
        const int group = static_cast<std::size_t>(p) < FGroups.size() ? FGroups[static_cast<std::size_t>(p)] : 0;
        painter.setBrush(group > 0 ? GroupColor(group) : Ungrouped);
        painter.drawEllipse(PointIn(plot, p), PointRadius, PointRadius);
    }
    painter.setPen(text);
    painter.setBrush(Qt::NoBrush);
    // The same inset as PlotArea's inner area, before the aspect fit, so the captions use the
    // whole drawing area even when the plot is narrower.
    const QRectF outer = QRectF(rect).adjusted(Margin + CaptionSpace, Margin, -Margin, -Margin - CaptionSpace);
    painter.drawText(QRectF(outer.left(), outer.bottom() + 2, outer.width(), CaptionSpace), Qt::AlignCenter,
                     AxisText(0));
    // The origin moves to the left margin at the inner area's bottom, and the -90 degree turn
    // makes the second caption run upwards along the left side. The caption's width is the inner
    // height. restore undoes the turn, pen and brush.
    painter.translate(rect.left() + Margin, outer.bottom());
    painter.rotate(-90);
    painter.drawText(QRectF(0, 0, outer.height(), CaptionSpace), Qt::AlignCenter, AxisText(1));
    painter.restore();
}

void TPersonMapView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Paint(painter, rect(), palette().color(QPalette::Text));
}

QImage TPersonMapView::RenderImage(const QSize& size) const
{
    // An RGB32 picture has no alpha, and a new QImage's pixels are not initialised, so the fill
    // must come before painting.
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font());
    // Black on the picture's white, whatever the screen's colours.
    Paint(painter, image.rect(), Qt::black);
    return image;
}

QString TPersonMapView::ToolTipAt(const QPoint& pos) const
{
    const int person = PersonAt(pos);
    if (person < 0 || !FLabel)
        return {};
    const int group = static_cast<std::size_t>(person) < FGroups.size() ? FGroups[static_cast<std::size_t>(person)] : 0;
    QString text = FLabel(person);
    if (group > 0)
        text += QStringLiteral(" (グループ %1)").arg(group);
    return text;
}

// The event is taken in both branches, so the base class never shows a tooltip of its own. With no
// person under the pointer, any tooltip already showing is hidden.
bool TPersonMapView::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString text = ToolTipAt(help->pos());
        if (!text.isEmpty()) {
            QToolTip::showText(help->globalPos(), text, this);
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QWidget::event(event);
}
