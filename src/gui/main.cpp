// Start-up: the application object, the main window and the event loop.
#include "common/TApplication.h"
#include "mainwindow/UnitFormMain.h"
#include "data/TNumberFormat.h"

#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>

int main(int argc, char** argv)
{
    TApplication application(argc, argv);
    // The application's own name; window titles stay as each window sets them
    // ("Tavrin" on the main window), since no display name is appended.
    QApplication::setApplicationName(QStringLiteral("Tavrin(仮)"));
    QGuiApplication::setDesktopFileName(QStringLiteral("tavrin"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/tavrin.png")));
    // Qt's own texts (the file dialog, the message box buttons) in the user's language.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);

    // The application object has set the process locale from the environment;
    // its decimal separator is read here, once, and handed to every window.
    const TNumberFormat numberFormat = TNumberFormat::FromProcessLocale();

    TApplication::Guard([&] {
        auto window = std::make_unique<TFormMain>(numberFormat);
        FormMain = window.get();
        window->show();
        QApplication::exec();
        // Destroying the main window destroys the results windows still open.
    });
    return 0;
}
