#pragma once
// A grid header whose cut texts show where they are cut: each section's
// text is elided by the header's textElideMode to the room the section
// gives it (the style draws the texts of a plain QHeaderView clipped on
// both sides instead). The whole text stays the model's tooltip.
#include <QHeaderView>

class TElidingHeader : public QHeaderView {
    Q_OBJECT
public:
    TElidingHeader(Qt::Orientation orientation, Qt::TextElideMode elide, QWidget* parent = nullptr);

protected:
    void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override;
};
