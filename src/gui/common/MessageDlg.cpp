#include "common/MessageDlg.h"

#include <QMessageBox>
#include <QString>

void ShowWarning(QWidget* parent, const QString& text)
{
    QMessageBox::warning(parent, QStringLiteral("警告"), text, QMessageBox::Ok);
}

void ShowError(QWidget* parent, const QString& text)
{
    QMessageBox::critical(parent, QStringLiteral("エラー"), text, QMessageBox::Ok);
}
