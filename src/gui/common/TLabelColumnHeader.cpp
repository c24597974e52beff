#include "common/TLabelColumnHeader.h"

#include <QMouseEvent>

#include <algorithm>
#include <vector>

namespace {
constexpr int MinimumWidth = 64;  // a value column's start width
constexpr int SmallestWidth = 8;  // what a drag may shrink it to
constexpr int EdgeGrip = 4;  // pixels left of the right edge that start a drag
}  // namespace

TLabelColumnHeader::TLabelColumnHeader(QWidget* parent)
    // A label cut by the share keeps its beginning; the tooltip gives it whole.
    : TElidingHeader(Qt::Vertical, Qt::ElideRight, parent)
{
    setMouseTracking(true);
}

void TLabelColumnHeader::ForgetLabelWidth()
{
    FLabelWidth = -1;
    updateGeometry();
}

int TLabelColumnHeader::GetLabelColumnWidth() const
{
    if (FUserWidth >= 0)
        return FUserWidth;
    if (FLabelWidth < 0)
        FLabelWidth = std::max(MinimumWidth, MeasureLabels());
    // The grid is the header's parent; its width, not the viewport's, so
    // that the cap does not move with the header itself.
    const QWidget* grid = parentWidget();
    if (grid == nullptr)
        return FLabelWidth;
    const int cap = std::max(MinimumWidth, static_cast<int>(grid->width() * LabelShare));
    return std::min(FLabelWidth, cap);
}

void TLabelColumnHeader::SetLabelColumnWidth(int width)
{
    FUserWidth = width < 0 ? -1 : std::max(width, SmallestWidth);
    updateGeometry();
    emit geometriesChanged();
}

QSize TLabelColumnHeader::sizeHint() const
{
    QSize size = QHeaderView::sizeHint();
    size.setWidth(GetLabelColumnWidth());
    return size;
}

int TLabelColumnHeader::MeasureLabels() const
{
    // Every label counts, but only the longest are measured: a label of k
    // UTF-16 units is at most k times the widest character, so once that
    // bound falls below the widest label found the rest cannot beat it.
    const QAbstractItemModel* labels = model();
    if (labels == nullptr || count() == 0)
        return 0;
    const int rows = count();
    std::vector<int> lengths(static_cast<std::size_t>(rows));
    int longest = 0;
    for (int row = 0; row < rows; ++row) {
        lengths[static_cast<std::size_t>(row)] =
            static_cast<int>(labels->headerData(row, orientation(), Qt::DisplayRole).toString().size());
        longest = std::max(longest, lengths[static_cast<std::size_t>(row)]);
    }
    // Rows by length, longest first (counting sort: lengths are small).
    std::vector<std::vector<int>> byLength(static_cast<std::size_t>(longest) + 1);
    for (int row = 0; row < rows; ++row)
        byLength[static_cast<std::size_t>(lengths[static_cast<std::size_t>(row)])].push_back(row);
    const QFontMetrics metrics(font());
    // Wide (CJK) characters may come from a fallback font wider than this one's widest.
    const int widestChar = std::max(metrics.maxWidth(), metrics.height());
    int widest = 0;
    for (int length = longest; length > 0; --length) {
        if (length * widestChar <= widest)
            break;
        for (const int row : byLength[static_cast<std::size_t>(length)])
            widest = std::max(widest, sectionSizeFromContents(row).width());
    }
    return widest;
}

bool TLabelColumnHeader::OnRightEdge(int x) const
{
    return x >= width() - EdgeGrip && x <= width();
}

void TLabelColumnHeader::mousePressEvent(QMouseEvent* event)
{
    const int x = qRound(event->position().x());
    if (event->button() == Qt::LeftButton && OnRightEdge(x)) {
        FDragOffset = x - width();
        event->accept();
        return;
    }
    QHeaderView::mousePressEvent(event);
}

void TLabelColumnHeader::mouseMoveEvent(QMouseEvent* event)
{
    const int x = qRound(event->position().x());
    if (FDragOffset != -1 && !(event->buttons() & Qt::LeftButton))
        FDragOffset = -1;
    if (FDragOffset != -1) {
        SetLabelColumnWidth(x - FDragOffset);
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
    if (event->button() == Qt::LeftButton && OnRightEdge(qRound(event->position().x()))) {
        SetLabelColumnWidth(-1);
        event->accept();
        return;
    }
    QHeaderView::mouseDoubleClickEvent(event);
}
