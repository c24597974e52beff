// How well the program answers while its long jobs run: the longest time the
// event loop of the GUI thread goes without a turn during each job, on a
// table of N persons (offscreen). A timer asks for a turn every 5 ms; the
// longest gap between two of its ticks is how long input would have waited.
// On a shared machine that wall-clock gap holds the time the thread waited
// for a processor too, so the processor time the GUI thread spent between
// two ticks is given as well: the longest stretch of work it did without
// returning to the event loop.
// The jobs: reading the file, a start ("計算開始") while nothing runs and
// while that calculation runs (how long until its window is shown), the
// calculation itself, saving the matrix, its picture, the cluster order,
// copying the whole table, and the groups: the clustering with its
// silhouettes, the groups' profile and the map of persons.
//
//   bench_responsiveness [persons] [items] [jobs]
//     jobs: letters, default "rcsipo": r read, c calculate (and the starts),
//           s save CSV, i picture, p copy the whole table, o cluster order,
//           g groups (average linkage), f the groups' profile, m the map of persons;
//           every job but r needs a calculation, so any of them brings c along,
//           and f brings g
//   With TAVRIN_SCREENSHOTS=DIR (and a display: QT_QPA_PLATFORM=xcb under
//   xvfb-run), each job's window is pictured 0.5 s into the job.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <limits>
#include <random>
#include <string>

#include "ProcessFigures.h"
#include "common/TTableCopy.h"
#include "mainwindow/UnitFormMain.h"
#include "resultswindow/TCalcDataGrid.h"
#include "resultswindow/UnitFormCalc.h"
#include "text/TNumberFormat.h"

namespace {

// Processor time of the calling thread, in nanoseconds.
qint64 ThreadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<qint64>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Runs the event loop from `start` until `done`, and says how long that took
// and the longest the loop went without a turn.
void Measure(const char* name, const std::function<void()>& start, const std::function<bool()>& done,
             QWidget* window = nullptr)
{
    const QString shots = qEnvironmentVariable("TAVRIN_SCREENSHOTS");
    if (!shots.isEmpty() && window != nullptr) {
        QTimer::singleShot(500, window, [window, shots, name] {
            window->grab().save(QDir(shots).filePath(
                QString::fromUtf8(name).replace(QLatin1Char(' '), QLatin1Char('-')) + QStringLiteral(".png")));
        });
    }
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    qint64 lastCpu = ThreadCpuNs();
    qint64 longestCpu = 0;
    QTimer probe;
    probe.setInterval(5);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
        const qint64 cpuNow = ThreadCpuNs();
        longestCpu = std::max(longestCpu, cpuNow - lastCpu);
        lastCpu = cpuNow;
    });
    const double cpu = CpuSeconds();
    clock.start();
    probe.start();
    start();
    QEventLoop loop;
    QTimer check;
    check.setInterval(1);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start();
    if (!done())
        loop.exec();
    const qint64 now = clock.nsecsElapsed();
    longest = std::max(longest, now - last);
    longestCpu = std::max(longestCpu, ThreadCpuNs() - lastCpu);
    std::printf("%-42s %8.3f s  longest gap %7.1f ms wall, %6.1f ms GUI-thread processor  (process %.1f s)\n", name,
                now / 1e9, longest / 1e6, longestCpu / 1e6, CpuSeconds() - cpu);
    std::fflush(stdout);
}

QString WriteTable(const QString& path, int persons, int items)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    std::mt19937 random(20261217);
    std::uniform_int_distribution<int> answer(1, 5);
    QByteArray text = "name";
    for (int i = 0; i < items; ++i)
        text += ",q" + QByteArray::number(i + 1);
    text += '\n';
    for (int p = 0; p < persons; ++p) {
        text += "p" + QByteArray::number(p + 1);
        for (int i = 0; i < items; ++i)
            text += ',' + QByteArray::number(answer(random));
        text += '\n';
    }
    file.write(text);
    return path;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int persons = argc > 1 ? std::atoi(argv[1]) : 20000;
    const int items = argc > 2 ? std::atoi(argv[2]) : 10;
    const std::string jobs = argc > 3 ? argv[3] : "rcsipo";
    auto has = [&jobs](char job) { return jobs.find(job) != std::string::npos; };

    QTemporaryDir dir;
    const QString input = WriteTable(dir.filePath(QStringLiteral("table.csv")), persons, items);
    std::printf("%d persons x %d items (%lld bytes), 2 decimals\n", persons, items,
                static_cast<long long>(QFile(input).size()));

    FormMain = new TFormMain(TNumberFormat());
    FormMain->show();
    Measure(
        "read the file", [&] { FormMain->OpenCsvFile(input); }, [] { return !FormMain->IsReading(); });
    if (jobs.find_first_not_of('r') == std::string::npos)
        return 0;

    auto* list = FormMain->findChild<QListWidget*>(QStringLiteral("ListBoxHeaders"));
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(Qt::Checked);
    auto* start = FormMain->findChild<QAction*>(QStringLiteral("ActionCalcStart"));
    auto windows = [] { return FormMain->findChildren<TFormCalc*>(QString(), Qt::FindDirectChildrenOnly); };

    Measure(
        "start: window shown (nothing else runs)", [&] { start->trigger(); },
        [&] { return !windows().isEmpty() && windows().front()->isVisible(); });
    TFormCalc* form = windows().front();
    // A second start while the first computes.
    Measure(
        "start while computing: window shown", [&] { start->trigger(); },
        [&] { return windows().size() == 2 && windows().back()->isVisible(); });
    windows().back()->close();
    Measure(
        "calculation to its end", [] {},
        [form] { return form->GetState() != TCalcState::Running && form->GetState() != TCalcState::Waiting; }, form);

    auto idle = [form] { return !form->IsTaskRunning(); };
    if (has('s')) {
        const QString path = dir.filePath(QStringLiteral("result.csv"));
        Measure(
            "save the matrix as CSV",
            [&] { QMetaObject::invokeMethod(form, "SaveDialogCsvFileSelected", Q_ARG(QString, path)); }, idle, form);
        std::printf("%44s %lld bytes\n", "", static_cast<long long>(QFile(path).size()));
        QFile::remove(path);
    }
    if (has('i')) {
        const QString path = dir.filePath(QStringLiteral("heat.png"));
        Measure(
            "save the picture",
            [&] { QMetaObject::invokeMethod(form, "SaveDialogImageFileSelected", Q_ARG(QString, path)); }, idle, form);
    }
    if (has('p')) {
        auto* copy = form->GetCalcDataGrid()->findChild<TTableCopy*>();
        copy->SetAskAboveCells(std::numeric_limits<qint64>::max());
        Measure(
            "copy the whole table", [&] { copy->CopyTable(); }, idle);
    }
    if (has('o')) {
        Measure(
            "cluster order",
            [&] { form->findChild<QRadioButton*>(QStringLiteral("RadioButtonOrderCluster"))->click(); }, idle, form);
    }
    auto click = [form](const char* name) { form->findChild<QPushButton*>(QString::fromLatin1(name))->click(); };
    if (has('g') || has('f'))
        Measure(
            "groups (average linkage, silhouettes)", [&] { click("BtnGroupStart"); }, idle, form);
    if (has('f'))
        Measure(
            "the groups' profile", [&] { click("BtnGroupProfile"); }, idle, form);
    if (has('m'))
        Measure(
            "the map of persons", [&] { click("BtnPersonMap"); }, idle, form);
    std::printf("peak memory %ld MiB\n", PeakResidentKb() / 1024);
    delete FormMain;
    return 0;
}
