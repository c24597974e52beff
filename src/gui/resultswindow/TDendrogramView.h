#pragma once
// The tree of a clustering drawn beside the rows of the grid: leaves on the
// right, next to their rows' labels, the root on the left, each merge as far
// left as its height. The rows must show the persons in the tree's leaf
// order; the drawing follows the grid's rows as they scroll. A vertical
// dashed line shows where the tree is cut into the chosen groups, and the
// branches below the cut take their group's colour.
#include <QWidget>

#include <cstdint>
#include <vector>

#include "analysis/HierarchicalClustering.h"

class QPainter;
class QTableView;

// The tree laid out for drawing: each node's row (leaves at row + 0.5 of
// their row, a merge halfway between its two parts) and height.
class TDendrogramDrawing {
public:
    TDendrogramDrawing() = default;
    // `order`: the persons in the rows' order (the tree's leaf order).
    TDendrogramDrawing(TDendrogram tree, const std::vector<std::int32_t>& order);

    bool IsEmpty() const { return FTree.Merges.empty(); }
    const TDendrogram& GetTree() const { return FTree; }
    // Colours the branches below the cut into `groups` (each person's
    // group, 1..K, from CutIntoGroups with K = groupCount); empty: none.
    void SetGroups(const std::vector<std::int32_t>& groups, std::int32_t groupCount);
    std::int32_t GetGroupCount() const { return FGroupCount; }

    // Draws into `area`: row r spans rowTop + r * rowHeight to the next.
    // Merges wholly outside `visibleTop`..`visibleBottom` are skipped.
    void Paint(QPainter& painter, const QRectF& area, double rowTop, double rowHeight, double visibleTop,
               double visibleBottom) const;

private:
    double XOf(const QRectF& area, double height) const;

    TDendrogram FTree;
    std::vector<double> FNodeRow;  // leaves 0..n-1, merge m at n + m
    std::vector<double> FNodeHeight;
    std::vector<std::int32_t> FNodeGroup;  // 0 above the cut
    double FMaxHeight = 0;
    std::int32_t FGroupCount = 0;
};

class TDendrogramView : public QWidget {
    Q_OBJECT
public:
    // Follows `grid`'s rows (its vertical header) and repaints as they move.
    explicit TDendrogramView(QTableView* grid, QWidget* parent = nullptr);

    void SetDrawing(TDendrogramDrawing drawing);
    const TDendrogramDrawing& GetDrawing() const { return FDrawing; }
    void SetGroups(const std::vector<std::int32_t>& groups, std::int32_t groupCount);
    // Where row `row` of the grid starts and how high rows are, in this
    // widget's coordinates.
    double RowTop(int row) const;
    double RowHeight() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTableView* FGrid;
    TDendrogramDrawing FDrawing;
};
