#pragma once
// The program's message boxes: a warning about the user's input, and an
// error that stopped a command.
class QString;
class QWidget;

void ShowWarning(QWidget* parent, const QString& text);
void ShowError(QWidget* parent, const QString& text);
