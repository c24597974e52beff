// Opening a large CSV file in the main window, against the core alone.
//
//   bench_open FILE [RUNS]
//
// Times TFormMain::OpenCsvFile (what the open command does once the dialog
// has given the name: read with event pumping, build the data set, copy it
// to the grid, list the items) and, in the same run, TCsv::Load plus
// BuildDataSet alone; prints the medians and their ratio. Every measurement
// runs in a fresh child process, as a first open in a new program would:
// on a machine where page faults are dear, memory left over from an earlier
// measurement would otherwise decide the figures. Run it headless
// (QT_QPA_PLATFORM=offscreen, which it sets when nothing else is set).
#include "ProcessFigures.h"
#include "common/TApplication.h"
#include "data/BuildDataSet.h"
#include "mainwindow/UnitFormMain.h"
#include "read/TCsv.h"

#include <QAbstractItemView>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

// Page faults of this process so far: the machine is shared, so wall time
// alone says little.
long MinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

struct TTiming {
    double wall = 0;
    double cpu = 0;
    long faults = 0;
};

class TStopwatch {
public:
    TStopwatch() : FCpu(CpuSeconds()), FFaults(MinorFaults()) { FWall.start(); }
    TTiming Read() const { return {FWall.nsecsElapsed() / 1e9, CpuSeconds() - FCpu, MinorFaults() - FFaults}; }

private:
    QElapsedTimer FWall;
    double FCpu;
    long FFaults;
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Scrolls the grid to places all over the table and repaints it at once
// each time; milliseconds per repaint, median.
double ScrollRepaintMs(QAbstractItemView* grid)
{
    QAbstractItemModel* model = grid->model();
    std::vector<double> times;
    const int steps = 40;
    for (int i = 0; i < steps; ++i) {
        const int row =
            static_cast<int>(static_cast<long long>(model->rowCount() - 1) * ((i * 7) % steps) / (steps - 1));
        grid->scrollTo(model->index(row, i % model->columnCount()));
        QElapsedTimer timer;
        timer.start();
        grid->viewport()->repaint();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    return Median(times);
}

// One measurement in this process; prints "wall cpu faults persons
// repaint-ms" (the last 0 for the core).
int Measure(const std::string& mode, const QString& fileName)
{
    const QByteArray nativeName = QFile::encodeName(fileName);
    std::size_t persons = 0;
    double repaintMs = 0;
    TTiming timing;
    if (mode == "--core") {
        const TStopwatch stopwatch;
        TCsv csv;
        if (!csv.Load(nativeName.constData()))
            return 1;
        TDataSet dataSet;
        BuildDataSet(csv, TNumberFormat(), dataSet);
        timing = stopwatch.Read();
        persons = dataSet.PersonCount();
    } else {
        TFormMain form{TNumberFormat()};
        FormMain = &form;
        form.show();
        QCoreApplication::processEvents();
        const TStopwatch stopwatch;
        form.OpenCsvFile(fileName);
        timing = stopwatch.Read();
        QCoreApplication::processEvents();
        auto* grid = form.findChild<QAbstractItemView*>(QStringLiteral("CsvDataGrid"));
        persons = static_cast<std::size_t>(grid->model()->rowCount());
        repaintMs = ScrollRepaintMs(grid);
        FormMain = nullptr;
    }
    std::printf("%.6f %.6f %ld %zu %.3f\n", timing.wall, timing.cpu, timing.faults, persons, repaintMs);
    return 0;
}

bool RunChild(const QString& mode, const QString& fileName, TTiming& timing, std::size_t& persons, double& repaintMs)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {mode, fileName});
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        return false;
    const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
    if (fields.size() != 5)
        return false;
    timing = {fields[0].toDouble(), fields[1].toDouble(), fields[2].toLong()};
    persons = fields[3].toULongLong();
    repaintMs = fields[4].toDouble();
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication application(argc, argv);
    if (argc == 3 && (std::string(argv[1]) == "--core" || std::string(argv[1]) == "--window"))
        return Measure(argv[1], QString::fromLocal8Bit(argv[2]));
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_open FILE [RUNS]\n");
        return 2;
    }
    const QString fileName = QString::fromLocal8Bit(argv[1]);
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const double megabytes = QFileInfo(fileName).size() / 1e6;

    std::vector<TTiming> core, window;
    std::vector<double> repaints;
    std::size_t persons = 0;
    std::size_t shown = 0;
    for (int run = 0; run < runs; ++run) {
        TTiming c, w;
        double unused = 0, repaintMs = 0;
        if (!RunChild(QStringLiteral("--core"), fileName, c, persons, unused) ||
            !RunChild(QStringLiteral("--window"), fileName, w, shown, repaintMs)) {
            std::fprintf(stderr, "bench_open: a measurement failed (%s)\n", argv[1]);
            return 1;
        }
        core.push_back(c);
        window.push_back(w);
        repaints.push_back(repaintMs);
        std::printf("run %d: core %.3f s (cpu %.3f s, %ld page faults), window %.3f s (cpu %.3f s, %ld page faults)\n",
                    run + 1, c.wall, c.cpu, c.faults, w.wall, w.cpu, w.faults);
    }
    if (shown != persons) {
        std::fprintf(stderr, "bench_open: the window shows %zu rows, the core read %zu persons\n", shown, persons);
        return 1;
    }

    const auto median = [](const std::vector<TTiming>& timings, double TTiming::*field) {
        std::vector<double> values;
        for (const TTiming& t : timings)
            values.push_back(t.*field);
        return Median(values);
    };
    const double coreWall = median(core, &TTiming::wall);
    const double windowWall = median(window, &TTiming::wall);
    std::printf("file: %.1f MB, %zu persons, %d runs, medians\n", megabytes, persons, runs);
    std::printf("core load (TCsv::Load + BuildDataSet): %.3f s (%.0f MB/s), cpu %.3f s\n", coreWall,
                megabytes / coreWall, median(core, &TTiming::cpu));
    std::printf("open in the main window:               %.3f s (%.0f MB/s), cpu %.3f s\n", windowWall,
                megabytes / windowWall, median(window, &TTiming::cpu));
    std::printf("ratio window / core: wall %.2f, cpu %.2f\n", windowWall / coreWall,
                median(window, &TTiming::cpu) / median(core, &TTiming::cpu));
    std::printf("grid repaint after scrolling anywhere in the table: %.2f ms\n", Median(repaints));
    return 0;
}
