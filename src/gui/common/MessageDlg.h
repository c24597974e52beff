#pragma once
// The program's message boxes: a warning about the user's input, and an
// error that stopped a command.
class QMessageBox;
class QString;
class QWidget;

// Shown and answered before they return.
void ShowWarning(QWidget* parent, const QString& text);
void ShowError(QWidget* parent, const QString& text);

// Opened modal to the parent's window and returned at once; the box deletes
// itself when answered (connect to its finished signal to act then).
QMessageBox* OpenWarning(QWidget* parent, const QString& text);
QMessageBox* OpenError(QWidget* parent, const QString& text);
