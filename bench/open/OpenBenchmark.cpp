// Opening a large CSV file in the main window, against the core alone.
//
//   bench_open FILE [RUNS]
//
// Times TFormMain::OpenCsvFile (what the open command does once the dialog
// has given the name: read with event pumping, build the data set, copy it
// to the grid, list the items) and, in the same run, TCsv::Load plus
// BuildDataSet alone; prints the medians and their ratio. Each window run
// starts from an empty window, as a first open would. Run it headless
// (QT_QPA_PLATFORM=offscreen, which it sets when nothing else is set).
#include "app/TApplication.h"
#include "app/UnitFormMain.h"
#include "data/BuildDataSet.h"
#include "data/TCsv.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double CoreLoadSeconds(const QByteArray& nativeName, std::size_t& persons)
{
    QElapsedTimer timer;
    timer.start();
    TCsv csv;
    if (!csv.Load(nativeName.constData())) {
        std::fprintf(stderr, "bench_open: cannot read %s\n", nativeName.constData());
        std::exit(1);
    }
    THeaderList headers;
    TPersonList personList;
    BuildDataSet(csv, headers, personList);
    const double seconds = timer.nsecsElapsed() / 1e9;
    persons = personList.size();
    return seconds;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_open FILE [RUNS]\n");
        return 2;
    }
    const QString fileName = QString::fromLocal8Bit(argv[1]);
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const double megabytes = QFileInfo(fileName).size() / 1e6;

    QTemporaryDir temp;
    const QString emptyFile = temp.filePath(QStringLiteral("empty.csv"));
    QFile(emptyFile).open(QIODevice::WriteOnly);

    TFormMain form;
    FormMain = &form;
    form.show();
    QCoreApplication::processEvents();

    std::vector<double> core, window;
    std::size_t persons = 0;
    for (int run = 0; run < runs; ++run) {
        core.push_back(CoreLoadSeconds(QFile::encodeName(fileName), persons));

        form.OpenCsvFile(emptyFile);  // start from an empty window, untimed
        QCoreApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        form.OpenCsvFile(fileName);
        window.push_back(timer.nsecsElapsed() / 1e9);
        QCoreApplication::processEvents();
        std::printf("run %d: core %.3f s, window %.3f s\n", run + 1, core.back(), window.back());
    }
    form.OpenCsvFile(emptyFile);
    FormMain = nullptr;

    const double coreMedian = Median(core);
    const double windowMedian = Median(window);
    std::printf("file: %.1f MB, %zu persons, %d runs\n", megabytes, persons, runs);
    std::printf("core load (TCsv::Load + BuildDataSet): median %.3f s (%.0f MB/s)\n", coreMedian,
                megabytes / coreMedian);
    std::printf("open in the main window:              median %.3f s (%.0f MB/s)\n", windowMedian,
                megabytes / windowMedian);
    std::printf("ratio window / core: %.2f\n", windowMedian / coreMedian);
    return 0;
}
