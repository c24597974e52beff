#pragma once
// Paints a value cell of the result grid the way the grid always has: the
// cell filled with its own background (rule colour or plain), whether it is
// selected or not, the text on one line inside a 2-pixel margin, and a dotted
// frame on the current cell. Plain text drawing keeps repaints cheap while a
// calculation refreshes the visible cells many times a second.
#include <QStyledItemDelegate>

class TCalcDataDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
