/*
 * Keeps exceptions from ending the event loop. Both notify and Guard catch anything thrown and
 * pass it to ShowCurrentException, which rethrows it to read its message and shows an error box.
 */
#include "common/TApplication.h"

#include "common/ErrorText.h"
#include "common/MessageDlg.h"

#include <QString>

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    // Names the user's settings (the folder the file dialogs start in).
    QCoreApplication::setOrganizationName(QStringLiteral("Tavrin"));
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowCurrentException();
        // False tells Qt the event was not handled.
        return false;
    }
}

void TApplication::ShowCurrentException()
{
    QString message;
    try {
        // Rethrows the exception in flight; outside a catch this calls std::terminate.
        throw;
    } catch (const std::exception& error) {
        message = ErrorText(error);
    } catch (...) {
    }
    ShowError(QApplication::activeWindow(), message);
}

bool TApplication::Guard(const std::function<void()>& command)
{
    try {
        command();
        return true;
    } catch (...) {
        ShowCurrentException();
        return false;
    }
}
