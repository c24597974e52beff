/*
 * Lays out a clustering tree once, giving each node a row and a height, then paints it beside a
 * table view so that each leaf sits in the middle of its row. TDendrogramDrawing holds the layout
 * and the group colouring. TDendrogramView owns one drawing, reads the row geometry from the
 * grid's vertical header on every paint, and repaints when the grid scrolls or its rows change.
 * SetGroups recolours the tree without a new layout.
 */
#include "resultswindow/TDendrogramView.h"

#include <QHeaderView>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>

#include <algorithm>
#include <utility>

#include "resultswindow/TGroupColors.h"

namespace {

// Room left of the root and right of the leaves.
constexpr double Margin = 4;
const QColor AboveCut(70, 70, 70);
const QColor CutLine(200, 30, 30);

}  // namespace

TDendrogramDrawing::TDendrogramDrawing(TDendrogram tree, const std::vector<std::int32_t>& order)
    : FTree(std::move(tree))
{
    const auto n = static_cast<std::size_t>(FTree.PersonCount);
    // A tree whose leaf order or merge count does not fit n persons (n - 1 merges) is dropped,
    // leaving an empty drawing that paints nothing.
    if (order.size() != n || FTree.Merges.size() + 1 != n) {
        FTree = TDendrogram();
        return;
    }
    FNodeRow.assign(2 * n - 1, 0);
    FNodeHeight.assign(2 * n - 1, 0);
    FNodeGroup.assign(2 * n - 1, 0);
    for (std::size_t row = 0; row < n; ++row)
        FNodeRow[static_cast<std::size_t>(order[row])] = static_cast<double>(row) + 0.5;
    for (std::size_t m = 0; m < FTree.Merges.size(); ++m) {
        const TMerge& merge = FTree.Merges[m];
        const std::size_t node = n + m;
        // In that example, merging persons 0 and 1 puts node 3 at row (1.5 + 2.5) / 2 = 2.
        FNodeRow[node] =
            (FNodeRow[static_cast<std::size_t>(merge.First)] + FNodeRow[static_cast<std::size_t>(merge.Second)]) / 2;
        // A merge a last bit below one of its parts is drawn level with it.
        FNodeHeight[node] = std::max({merge.Height, FNodeHeight[static_cast<std::size_t>(merge.First)],
                                      FNodeHeight[static_cast<std::size_t>(merge.Second)]});
        FMaxHeight = std::max(FMaxHeight, FNodeHeight[node]);
    }
}

void TDendrogramDrawing::SetGroups(const std::vector<std::int32_t>& groups, std::int32_t groupCount)
{
    const auto n = static_cast<std::size_t>(FTree.PersonCount);
    // Cleared first, so input that is then rejected leaves the tree uncoloured.
    std::fill(FNodeGroup.begin(), FNodeGroup.end(), 0);
    FGroupCount = 0;
    if (IsEmpty() || groups.size() != n || groupCount < 1)
        return;
    FGroupCount = groupCount;
    for (std::size_t p = 0; p < n; ++p)
        FNodeGroup[p] = groups[p];
    // The first n - K merges stay below the cut.
    const std::size_t kept = n - static_cast<std::size_t>(std::min<std::int32_t>(groupCount, FTree.PersonCount));
    for (std::size_t m = 0; m < kept; ++m)
        FNodeGroup[n + m] = FNodeGroup[static_cast<std::size_t>(FTree.Merges[m].First)];
}

double TDendrogramDrawing::XOf(const QRectF& area, double height) const
{
    // Height 0 maps to the right margin and FMaxHeight to the left margin. In an area 140 wide,
    // half the maximum height lands 66 left of right - 4. If every height is 0, every merge is
    // drawn at the right edge.
    const double width = std::max(area.width() - 2 * Margin, 1.0);
    const double share = FMaxHeight > 0 ? std::clamp(height / FMaxHeight, 0.0, 1.0) : 0.0;
    return area.right() - Margin - share * width;
}

void TDendrogramDrawing::Paint(QPainter& painter, const QRectF& area, double rowTop, double rowHeight,
                               double visibleTop, double visibleBottom) const
{
    if (IsEmpty())
        return;
    const auto n = static_cast<std::size_t>(FTree.PersonCount);
    painter.save();
    painter.setClipRect(area);
    auto yOf = [&](std::size_t node) { return rowTop + FNodeRow[node] * rowHeight; };
    QPen pen(AboveCut);
    pen.setWidthF(1);
    for (std::size_t m = 0; m < FTree.Merges.size(); ++m) {
        const std::size_t node = n + m;
        const auto a = static_cast<std::size_t>(FTree.Merges[m].First);
        const auto b = static_cast<std::size_t>(FTree.Merges[m].Second);
        const double ya = yOf(a);
        const double yb = yOf(b);
        // A merge is skipped only when both of its parts lie on the same side outside the visible
        // band; a merge whose vertical line crosses the band is still drawn.
        if (std::max(ya, yb) < visibleTop || std::min(ya, yb) > visibleBottom)
            continue;
        const int group = FNodeGroup[node];
        pen.setColor(group > 0 ? GroupColor(group).darker(130) : AboveCut);
        painter.setPen(pen);
        const double x = XOf(area, FNodeHeight[node]);
        // Each merge is drawn as a bracket: a horizontal line from each part's own height to the
        // merge's height, then a vertical line joining them.
        painter.drawLine(QPointF(XOf(area, FNodeHeight[a]), ya), QPointF(x, ya));
        painter.drawLine(QPointF(XOf(area, FNodeHeight[b]), yb), QPointF(x, yb));
        painter.drawLine(QPointF(x, ya), QPointF(x, yb));
    }
    // The cut: halfway between the last merge kept and the first undone.
    if (FGroupCount >= 2 && static_cast<std::size_t>(FGroupCount) <= n) {
        // With n = 5 and K = 2, firstUndone is 3, so the line falls between the heights of merges
        // 2 and 3. With K = n it falls between 0 and the lowest merge; K = 1 draws no line.
        const std::size_t firstUndone = n - static_cast<std::size_t>(FGroupCount);
        const double above = FNodeHeight[n + firstUndone];
        const double below = firstUndone > 0 ? FNodeHeight[n + firstUndone - 1] : 0.0;
        const double x = XOf(area, (above + below) / 2);
        QPen cut(CutLine);
        cut.setStyle(Qt::DashLine);
        painter.setPen(cut);
        painter.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
    }
    painter.restore();
}

TDendrogramView::TDendrogramView(QTableView* grid, QWidget* parent) : QWidget(parent), FGrid(grid)
{
    setObjectName(QStringLiteral("DendrogramView"));
    setAccessibleName(QStringLiteral("樹形図"));
    setMinimumWidth(40);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    // Scrolling, resizing a row and changing the header's geometry all move the rows the tree must
    // line up with.
    auto repaint = [this] { update(); };
    connect(grid->verticalScrollBar(), &QScrollBar::valueChanged, this, repaint);
    connect(grid->verticalHeader(), &QHeaderView::sectionResized, this, repaint);
    connect(grid->verticalHeader(), &QHeaderView::geometriesChanged, this, repaint);
}

void TDendrogramView::SetDrawing(TDendrogramDrawing drawing)
{
    FDrawing = std::move(drawing);
    update();
}

void TDendrogramView::SetGroups(const std::vector<std::int32_t>& groups, std::int32_t groupCount)
{
    FDrawing.SetGroups(groups, groupCount);
    update();
}

double TDendrogramView::RowHeight() const
{
    const QHeaderView* header = FGrid->verticalHeader();
    // With no rows, the header's default section size is used.
    return header->count() > 0 ? header->sectionSize(0) : header->defaultSectionSize();
}

double TDendrogramView::RowTop(int row) const
{
    // Rows all have the same height: the first row's place gives the rest.
    const QHeaderView* header = FGrid->verticalHeader();
    const int first = header->count() > 0 ? header->sectionViewportPosition(0) : 0;
    // The grid viewport's origin is mapped through the window into this widget, so the two widgets
    // need not share a parent. When the grid is scrolled, the first section's viewport position is
    // negative, which moves row 0 above the top.
    const QPoint origin = FGrid->viewport()->mapTo(window(), QPoint(0, 0));
    const double top = mapFrom(window(), origin).y();
    return top + first + row * RowHeight();
}

QSize TDendrogramView::sizeHint() const
{
    return {140, 200};
}

void TDendrogramView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Only beside the grid's rows, not its column labels.
    const QPoint viewportTop = mapFrom(window(), FGrid->viewport()->mapTo(window(), QPoint(0, 0)));
    // The painted area is only as tall as the grid's viewport and begins at its top; the event
    // rect narrows which merges are drawn.
    const QRectF area(0, viewportTop.y(), width(), FGrid->viewport()->height());
    const QRectF visible = area.intersected(QRectF(event->rect()));
    FDrawing.Paint(painter, area, RowTop(0), RowHeight(), visible.top(), visible.bottom());
}
