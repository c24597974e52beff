/*
 * Lets the user set the vertical header's width by dragging its right edge. A left press in the
 * last 4 pixels records the offset, moves with the left button held set the width, and a release
 * ends the drag. A double click on the edge hands the width back to the labels. sizeHint is where
 * the chosen width reaches the layout.
 */
#include "mainwindow/TLabelColumnHeader.h"

#include <QMouseEvent>

#include <algorithm>

namespace {
constexpr int MinimumWidth = 64;  // the width of a value column
constexpr int SmallestWidth = 8;  // what a drag may shrink it to
constexpr int EdgeGrip = 4;       // pixels left of the right edge that start a drag
}

TLabelColumnHeader::TLabelColumnHeader(QWidget* parent) : QHeaderView(Qt::Vertical, parent)
{
    setMouseTracking(true);
}

QSize TLabelColumnHeader::sizeHint() const
{
    QSize size = QHeaderView::sizeHint();
    // With FWidth at -1 the labels' own hint wins unless it is narrower than 64; a width the user
    // set is used as it stands, even below 64.
    size.setWidth(FWidth >= 0 ? FWidth : std::max(size.width(), MinimumWidth));
    return size;
}

bool TLabelColumnHeader::OnRightEdge(int x) const
{
    return x >= width() - EdgeGrip && x <= width();
}

void TLabelColumnHeader::SetWidth(int width)
{
    // Any negative value becomes -1; any other is at least 8, so a drag down to 3 pixels leaves 8.
    FWidth = width < 0 ? -1 : std::max(width, SmallestWidth);
    updateGeometry();
    emit geometriesChanged();
}

void TLabelColumnHeader::mousePressEvent(QMouseEvent* event)
{
    const int x = qRound(event->position().x());
    if (event->button() == Qt::LeftButton && OnRightEdge(x)) {
        // The offset lies between -4 and 0: grabbing 2 pixels left of a 100-pixel edge gives -2,
        // so the edge keeps that distance from the pointer while dragging.
        FDragOffset = x - width();
        event->accept();
        return;
    }
    QHeaderView::mousePressEvent(event);
}

void TLabelColumnHeader::mouseMoveEvent(QMouseEvent* event)
{
    const int x = qRound(event->position().x());
    // If the left button was let go without a release reaching this header, the next move ends the
    // drag.
    if (FDragOffset != -1 && !(event->buttons() & Qt::LeftButton))
        FDragOffset = -1;
    if (FDragOffset != -1) {
        SetWidth(x - FDragOffset);
        event->accept();
        return;
    }
    QHeaderView::mouseMoveEvent(event);
    if (OnRightEdge(x))
        viewport()->setCursor(Qt::SplitHCursor);
    else
        viewport()->unsetCursor();
}

void TLabelColumnHeader::mouseReleaseEvent(QMouseEvent* event)
{
    if (FDragOffset != -1 && event->button() == Qt::LeftButton) {
        FDragOffset = -1;
        event->accept();
        return;
    }
    QHeaderView::mouseReleaseEvent(event);
}

void TLabelColumnHeader::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double click on the edge lets the labels decide the width again.
    if (event->button() == Qt::LeftButton && OnRightEdge(qRound(event->position().x()))) {
        SetWidth(-1);
        event->accept();
        return;
    }
    QHeaderView::mouseDoubleClickEvent(event);
}
