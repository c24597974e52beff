/*
 * Draws each result cell from the model's roles in this order: background, one-line text,
 * group-edge lines and focus frame, so each later stroke lies on top.
 */
#include "resultswindow/TCalcDataDelegate.h"

#include <QPainter>
#include <QPen>

#include "resultswindow/TCalcDataModel.h"

void TCalcDataDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Saving here and restoring at the end keeps the pen, brush and clip changes out of the next
    // cell's paint.
    painter->save();
    const QVariant background = index.data(Qt::BackgroundRole);
    // Selection state is not consulted, so a selected cell keeps its rule colour; without a brush
    // role, the palette's Base fills it.
    painter->fillRect(option.rect,
                      background.canConvert<QBrush>() ? background.value<QBrush>()
                                                      : option.palette.brush(QPalette::Base));

    const QVariant alignment = index.data(Qt::TextAlignmentRole);
    // TextSingleLine is always added, so a line break in a value does not wrap it.
    const int flags =
        (alignment.isValid() ? alignment.value<Qt::Alignment>().toInt() : int(Qt::AlignLeft | Qt::AlignVCenter)) |
        Qt::TextSingleLine;
    painter->setFont(option.font);
    const QVariant foreground = index.data(Qt::ForegroundRole);
    painter->setPen(foreground.canConvert<QBrush>() ? foreground.value<QBrush>().color()
                                                    : option.palette.color(QPalette::Text));
    const QRect textRect = option.rect.adjusted(2, 2, -2, -2);
    // Clipping keeps long text inside the margin. It is dropped before the edge lines, which run
    // on the cell's border outside that rectangle.
    painter->setClipRect(textRect);
    painter->drawText(textRect, flags, index.data(Qt::DisplayRole).toString());
    painter->setClipping(false);

    // Where the groups change, a line between the cells marks them.
    const int edges = index.data(TCalcDataModel::GroupEdgeRole).toInt();
    if (edges != 0) {
        QPen pen(QColor(20, 20, 20));
        pen.setWidth(2);
        painter->setPen(pen);
        if (edges & TCalcDataModel::GroupEdgeBottom)
            painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        if (edges & TCalcDataModel::GroupEdgeRight)
            painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
    }

    if (option.state & QStyle::State_HasFocus) {
        QPen pen(option.palette.color(QPalette::Text));
        pen.setStyle(Qt::DotLine);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(option.rect.adjusted(1, 1, -2, -2));
    }
    painter->restore();
}
