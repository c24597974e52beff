// Pictures of the windows as a user meets them, for the README: the main
// window with a survey open (blank answers, long labels, the scaling
// advice), two results windows cascading over it, the groups of the
// second (tree, profile, map, picture) and the guide.
//   bench_desk_screenshots DIR        (under a display, such as xvfb-run)
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QEventLoop>
#include <QFile>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include "common/TApplication.h"
#include "mainwindow/UnitFormMain.h"
#include "resultswindow/TCategoryPanel.h"
#include "resultswindow/UnitFormCalc.h"
#include "text/TNumberFormat.h"

namespace {

void Settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// A survey of 0-100 scores: 40 respondents, some answers left blank, one
// label far too long for its column.
QByteArray Survey()
{
    QByteArray text = "回答者,満足度,推奨度,価格の評価,品質の評価,サポートの評価,再購入の意向\n";
    for (int r = 1; r <= 40; ++r) {
        text += r == 3 ? QString(48, QChar(u'長')).toUtf8() + "い名前の回答者"
                       : "回答者" + QByteArray::number(r).rightJustified(5, '0');
        for (int c = 0; c < 6; ++c) {
            text += ',';
            if ((r * 7 + c * 3) % 23 == 0)
                continue;  // no answer
            text += QByteArray::number((r * 37 + c * 53 + (r % 5) * c * 11) % 101);
        }
        text += '\n';
    }
    return text;
}

// Waits for the window's work in the background to end.
void SettleTask(const TFormCalc* form)
{
    for (int i = 0; i < 400 && form->IsTaskRunning(); ++i)
        Settle(50);
    Settle(300);
}

// The groups of a finished window (Ward's linkage, the heat map on): the
// tree beside the rows, then the profile and the map of persons, and the
// exported picture with the tree.
void GroupScreenshots(TFormCalc* form, const QString& folder)
{
    form->findChild<QDockWidget*>(QStringLiteral("DockNeighbours"))->hide();
    for (const char* name : {"CategoryPanel3", "CategoryPanelView"})
        form->findChild<TCategoryPanel*>(QString::fromLatin1(name))->SetCollapsed(true);
    auto* section = form->findChild<TCategoryPanel*>(QStringLiteral("CategoryPanelGroups"));
    section->SetCollapsed(false);
    form->findChild<QComboBox*>(QStringLiteral("ComboBoxLinkage"))->setCurrentIndex(3);
    form->findChild<QPushButton*>(QStringLiteral("BtnGroupStart"))->click();
    SettleTask(form);
    form->resize(1000, 720);
    Settle(300);
    form->grab().save(folder + QStringLiteral("/results-groups.png"));

    form->findChild<QPushButton*>(QStringLiteral("BtnGroupProfile"))->click();
    SettleTask(form);
    form->findChild<QPushButton*>(QStringLiteral("BtnPersonMap"))->click();
    SettleTask(form);
    form->resize(1200, 800);
    Settle(300);
    form->grab().save(folder + QStringLiteral("/results-profile-map.png"));
    form->findChild<QDockWidget*>(QStringLiteral("DockGroupProfile"))->hide();
    form->findChild<QDockWidget*>(QStringLiteral("DockPersonMap"))->hide();

    QMetaObject::invokeMethod(form, "SaveDialogImageFileSelected",
                              Q_ARG(QString, folder + QStringLiteral("/heatmap-groups.png")));
    SettleTask(form);
    section->SetCollapsed(true);
}

}  // namespace

int main(int argc, char** argv)
{
    TApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavrin(仮)"));
    if (argc != 2)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    QTemporaryDir temp;
    const QString input = temp.filePath(QStringLiteral("survey.csv"));
    {
        QFile file(input);
        if (!file.open(QIODevice::WriteOnly) || file.write(Survey()) < 0)
            return 1;
    }

    auto* main = new TFormMain(TNumberFormat::FromProcessLocale());
    FormMain = main;
    main->resize(760, 520);
    main->move(40, 40);
    main->show();
    main->OpenCsvFile(input);
    // The file is read in the background: the items are there once it is done.
    auto* items = main->findChild<QListWidget*>(QStringLiteral("ListBoxHeaders"));
    for (int i = 0; i < 200 && items->count() == 0; ++i)
        Settle(50);
    main->findChild<QAction*>(QStringLiteral("ActionCalcItemCheck"))->trigger();
    main->findChild<QComboBox*>(QStringLiteral("ComboBoxMissing"))->setCurrentIndex(1);
    Settle(300);
    main->grab().save(folder + QStringLiteral("/main-window.png"));

    // Two runs of different settings: each window steps off the last.
    main->findChild<QAction*>(QStringLiteral("ActionCalcStart"))->trigger();
    main->findChild<QComboBox*>(QStringLiteral("ComboBoxCalcType"))->setCurrentIndex(1);
    main->findChild<QComboBox*>(QStringLiteral("ComboBoxScaling"))->setCurrentIndex(1);
    main->findChild<QAction*>(QStringLiteral("ActionCalcStart"))->trigger();
    const QList<TFormCalc*> windows = main->findChildren<TFormCalc*>(QString(), Qt::FindDirectChildrenOnly);
    for (int i = 0; i < 200 && !windows.isEmpty() && windows.back()->GetState() != TCalcState::Finished; ++i)
        Settle(50);
    Settle(300);
    if (!windows.isEmpty()) {
        windows.back()->grab().save(folder + QStringLiteral("/results-window.png"));
        windows.back()->findChild<QCheckBox*>(QStringLiteral("CheckBoxHeatMap"))->click();
        windows.back()->ShowNeighbours(2);
        windows.back()->resize(980, 560);
        Settle(300);
        windows.back()->grab().save(folder + QStringLiteral("/results-heatmap.png"));
        GroupScreenshots(windows.back(), folder);
        windows.back()->resize(592, 453);
        windows.back()->findChild<QCheckBox*>(QStringLiteral("CheckBoxHeatMap"))->click();
    }
    Settle(300);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        screen->grabWindow(0).copy(0, 0, 1100, 720).save(folder + QStringLiteral("/desktop.png"));

    main->findChild<QAction*>(QStringLiteral("ActionHelpGuide"))->trigger();
    Settle(300);
    if (QWidget* guide = main->findChild<QWidget*>(QStringLiteral("FormHelp")))
        guide->grab().save(folder + QStringLiteral("/guide.png"));
    // Nothing unsaved is to be asked about here.
    delete main;
    return 0;
}
