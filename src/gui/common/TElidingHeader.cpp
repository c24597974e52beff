/*
 * Elides each section's text itself before the style draws it, cutting the style option's text to
 * the room left inside the header margins.
 */
#include "common/TElidingHeader.h"

#include <QStyle>
#include <QStyleOptionHeader>

TElidingHeader::TElidingHeader(Qt::Orientation orientation, Qt::TextElideMode elide, QWidget* parent)
    : QHeaderView(orientation, parent)
{
    setTextElideMode(elide);
}

void TElidingHeader::initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const
{
    QHeaderView::initStyleOptionForIndex(option, logicalIndex);
    if (textElideMode() == Qt::ElideNone)
        return;
    // The section's width less the style's margins on both sides.
    const int section = orientation() == Qt::Horizontal ? sectionSize(logicalIndex) : width();
    const int room = section - 2 * style()->pixelMetric(QStyle::PM_HeaderMargin, option, this) - 2;
    // Texts that fit keep their text, and so do sections with no room left.
    if (room > 0 && option->fontMetrics.horizontalAdvance(option->text) > room)
        option->text = option->fontMetrics.elidedText(option->text, textElideMode(), room);
}
