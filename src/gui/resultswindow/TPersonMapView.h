#pragma once
// The map of persons: each person a point at its place on the two leading
// axes of the classical scaling of the distances, coloured by group while
// there are groups. Hovering over a point shows its person's label. The
// axes say the share of the variance each explains.
#include <QImage>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

#include "analysis/PersonMap.h"

class QPainter;

class TPersonMapView : public QWidget {
    Q_OBJECT
public:
    explicit TPersonMapView(QWidget* parent = nullptr);

    // `label` gives the label of a person (file order).
    void SetMap(TPersonMap map, std::function<QString(int person)> label);
    bool HasMap() const { return !FMap.X.empty(); }
    const TPersonMap& GetMap() const { return FMap; }
    // Each person's group (1..K), empty: none.
    void SetGroups(std::vector<std::int32_t> groups);

    // The person whose point lies at `pos` (within a few pixels; the
    // nearest), -1 for none.
    int PersonAt(const QPoint& pos) const;
    // What hovering at `pos` shows: the label of the person there and its
    // group; empty for none.
    QString ToolTipAt(const QPoint& pos) const;
    // Where person `person`'s point is drawn.
    QPointF PointOf(int person) const;
    // The axis captions, such as "第1軸 (42.0%)".
    QString AxisText(int axis) const;
    // The map drawn on a white picture of `size`.
    QImage RenderImage(const QSize& size) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void Paint(QPainter& painter, const QRect& rect, const QColor& text) const;
    QRectF PlotArea(const QRect& rect) const;
    QPointF PointIn(const QRectF& plot, int person) const;

    TPersonMap FMap;
    std::vector<std::int32_t> FGroups;
    std::function<QString(int)> FLabel;
    double FMinX = 0, FMaxX = 0, FMinY = 0, FMaxY = 0;
};
