/*
 * A tool button that shows its colour as a framed square icon and fires clicked as soon as any
 * mouse button is pressed on it.
 */
#include "resultswindow/TColorShape.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

TColorShape::TColorShape(QWidget* parent) : QToolButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(26, 26);
    setIconSize(QSize(18, 18));
    SetColor(Qt::white);
}

void TColorShape::mousePressEvent(QMouseEvent* event)
{
    // Not handed to the button: it would click again on the left button's release.
    event->accept();
    setFocus(Qt::MouseFocusReason);
    click();
}

void TColorShape::SetColor(const QColor& color)
{
    FColor = color;
    // The icon is redrawn at iconSize, 18 by 18, with a one-pixel black frame inside its edge.
    QPixmap swatch(iconSize());
    swatch.fill(color);
    QPainter painter(&swatch);
    painter.setPen(Qt::black);
    painter.drawRect(swatch.rect().adjusted(0, 0, -1, -1));
    painter.end();
    setIcon(QIcon(swatch));
}
