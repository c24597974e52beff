#pragma once
// Paints the value cells of the result grid: a selected or hovered cell keeps
// its own background (rule colour or plain) instead of the highlight, and the
// current cell shows a dotted frame only.
#include <QStyledItemDelegate>

class TCalcDataDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};
