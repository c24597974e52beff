/*
 * Shows the program's warning and error boxes with fixed captions. ShowWarning and ShowError block
 * until the box is answered; OpenWarning and OpenError go through OpenBox and return at once.
 */
#include "common/MessageDlg.h"

#include <QMessageBox>
#include <QString>

namespace {

const QString WarningCaption = QStringLiteral("警告");
const QString ErrorCaption = QStringLiteral("エラー");

QMessageBox* OpenBox(QMessageBox::Icon icon, const QString& caption, QWidget* parent, const QString& text)
{
    auto* box = new QMessageBox(icon, caption, text, QMessageBox::Ok, parent);
    // The box deletes itself when closed, so a caller must not use the returned pointer after its
    // finished signal.
    box->setAttribute(Qt::WA_DeleteOnClose);
    // open() shows the box window-modal and returns without waiting for an answer.
    box->open();
    return box;
}

}  // namespace

void ShowWarning(QWidget* parent, const QString& text)
{
    QMessageBox::warning(parent, WarningCaption, text, QMessageBox::Ok);
}

void ShowError(QWidget* parent, const QString& text)
{
    QMessageBox::critical(parent, ErrorCaption, text, QMessageBox::Ok);
}

QMessageBox* OpenWarning(QWidget* parent, const QString& text)
{
    return OpenBox(QMessageBox::Warning, WarningCaption, parent, text);
}

QMessageBox* OpenError(QWidget* parent, const QString& text)
{
    return OpenBox(QMessageBox::Critical, ErrorCaption, parent, text);
}
