#pragma once
// Paints the value cells of the result grid: a selected or hovered cell keeps
// its own background (rule colour or plain) instead of the highlight; the
// current cell shows only the focus frame.
#include <QStyledItemDelegate>

class TCalcDataDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};
