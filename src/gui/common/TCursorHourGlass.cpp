/*
 * Pushes the wait cursor onto Qt's override-cursor stack on construction and pops it in the
 * destructor.
 */
#include "common/TCursorHourGlass.h"

#include <QCursor>
#include <QGuiApplication>

TCursorHourGlass::TCursorHourGlass()
{
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

TCursorHourGlass::~TCursorHourGlass()
{
    QGuiApplication::restoreOverrideCursor();
}
