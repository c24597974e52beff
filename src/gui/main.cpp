// Start-up: the application object, the main window and the event loop.
#include "common/TApplication.h"
#include "mainwindow/UnitFormMain.h"
#include "sys/AtomicFileWriter.h"
#include "sys/MemoryEstimate.h"
#include "text/TNumberFormat.h"

#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>
#include <cstring>
#include <memory>

#include "TavrinVersion.h"

namespace {

// --version and --help answer on the terminal before Qt starts, so they work
// without a display. Returns true when one of them was given.
bool AnswerInformationOptions(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("tavrin %s\n", TavrinVersion);
            return true;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf("使い方: tavrin [FILE.csv | --version | --help]\n"
                        "CSV ファイルの行どうしの類似度を計算するウィンドウを開きます。\n"
                        "コマンドラインで計算するには tavrin-matrix を使います。\n");
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    if (AnswerInformationOptions(argc, argv))
        return 0;
    // Before Qt starts any thread.
    ShareOneHeapUnderAddressLimit();
    // A save cut short by a signal leaves no hidden temporary behind.
    RemoveTemporaryOnFatalSignals();
    TApplication application(argc, argv);
    // The application's own name; window titles stay as each window sets them
    // ("Tavrin" on the main window), since no display name is appended.
    QApplication::setApplicationName(QStringLiteral("Tavrin(仮)"));
    QApplication::setApplicationVersion(QString::fromUtf8(TavrinVersion));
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
        // Qt has taken its own options out of the arguments by now.
        window->OpenFileArgument(QCoreApplication::arguments());
        QApplication::exec();
        // Destroying the main window destroys the results windows still open.
    });
    return 0;
}
