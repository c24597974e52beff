#pragma once
// The label column of the data grid: a vertical header that is at least as
// wide as a value column and whose right edge can be dragged with the mouse.
#include <QHeaderView>

class TLabelColumnHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit TLabelColumnHeader(QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    bool OnRightEdge(int x) const;
    void SetWidth(int width);

    int FWidth = -1;        // set by the user; -1 while the labels decide
    int FDragOffset = -1;   // mouse x minus width while dragging, -1 otherwise
};
