#pragma once
// The label column of both grids: a vertical header as wide as its
// widest label (at least a value column's width), but no wider than a share
// of the grid, so that values stay in sight beside a very long label (which
// is then elided, its whole text in the tooltip). The user can drag the
// right edge to make it wider or narrower, past that share too; a double
// click on the edge gives the width back to the labels.
#include "common/TElidingHeader.h"

class TLabelColumnHeader : public TElidingHeader {
    Q_OBJECT
public:
    explicit TLabelColumnHeader(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    // The labels have changed: their width is measured again when next needed.
    void ForgetLabelWidth();
    // The width the labels ask for, up to the share of the grid, or the
    // user's width once dragged.
    int GetLabelColumnWidth() const;
    // The most the labels take by themselves: this share of the grid's width.
    static constexpr double LabelShare = 0.4;
    // As a drag of the right edge does; a negative width hands it back to the labels.
    void SetLabelColumnWidth(int width);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    int MeasureLabels() const;
    bool OnRightEdge(int x) const;

    int FUserWidth = -1;  // -1 while the labels decide
    mutable int FLabelWidth = -1;  // -1 until measured
    int FDragOffset = -1;  // mouse x minus width while dragging
};
