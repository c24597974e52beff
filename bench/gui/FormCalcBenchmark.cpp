// Times a results window from show() to "計算を終了しました。" against the
// engine alone on the same random data (reals, or answers 1 to 5), for both
// measures: one Step per pair on one thread, and RunAll on every core, each
// with the construction of the calculator. Prints the medians and ratios,
// and whether the window comes within 1.3x of RunAll. Above 5,000 persons
// the steps on one thread are left out (they would take minutes).
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QEventLoop>
#include <QMainWindow>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ProcessFigures.h"
#include "TestLabels.h"
#include "calc/TEuclideanCalculator.h"
#include "calc/TPearsonCalculator.h"
#include "common/TApplication.h"
#include "resultswindow/TCalcDataGrid.h"
#include "resultswindow/THeatMapImage.h"
#include "resultswindow/UnitFormCalc.h"

namespace {

using Clock = std::chrono::steady_clock;
using TFactory = std::function<TCalculator*(const TPersonList&, const std::vector<std::int32_t>&)>;

// Reals in [-100, 100), or answers 1 to 5 (integers: the exact sums).
TPersonList RandomPersons(int persons, int items, bool answers = false)
{
    // A fixed seed means every call returns the same persons, so each measure, clock and round is
    // timed on identical data. Each value comes from only one of the two distributions.
    std::mt19937_64 random(20261216);
    std::uniform_real_distribution<double> value(-100.0, 100.0);
    std::uniform_int_distribution<int> answer(1, 5);
    TPersonList list;
    list.reserve(static_cast<std::size_t>(persons));
    for (int p = 0; p < persons; ++p) {
        std::vector<long double> values;
        for (int i = 0; i < items; ++i)
            values.push_back(answers ? answer(random) : static_cast<long double>(value(random)));
        // Labels are 人 followed by the number from 1 in ASCII digits, each widened to char16_t;
        // the person at index 11 is 人12.
        std::u16string name = u"人";
        for (char c : std::to_string(p + 1))
            name.push_back(static_cast<char16_t>(c));
        list.emplace_back(std::move(name), std::move(values));
    }
    return list;
}

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Wall seconds and processor seconds of one interval, as the Median calls below take them apart.
struct TTimes {
    double Wall = 0;
    double Cpu = 0;
};

// Both clocks start in the member initialisers when the stopwatch is made. Elapsed can be read
// more than once, each time from that start.
class TStopwatch {
public:
    TTimes Elapsed() const { return {Seconds(Clock::now() - FWall), CpuSeconds() - FCpu}; }

private:
    Clock::time_point FWall = Clock::now();
    double FCpu = CpuSeconds();
};

// Creating the calculator is timed along with GetPairCount calls of Step on this thread. Elapsed
// is read in the return statement, before the calculator is destroyed, so destroying it is not
// timed.
TTimes TimeEngine(const TFactory& make, const TPersonList& persons, const std::vector<std::int32_t>& items)
{
    const TStopwatch stopwatch;
    std::unique_ptr<TCalculator> calculator(make(persons, items));
    const std::uint64_t pairs = calculator->GetPairCount();
    for (std::uint64_t k = 0; k < pairs; ++k)
        calculator->Step();
    return stopwatch.Elapsed();
}

// The same as TimeEngine but with RunAll(0) in place of the steps; destroying the calculator is
// again left out.
TTimes TimeRunAll(const TFactory& make, const TPersonList& persons, const std::vector<std::int32_t>& items)
{
    const TStopwatch stopwatch;
    std::unique_ptr<TCalculator> calculator(make(persons, items));
    calculator->RunAll(0);
    return stopwatch.Elapsed();
}

// The status text is the only sign of completion this benchmark reads from the window.
bool Finished(TFormCalc* form)
{
    return form->statusBar()->currentMessage() == QStringLiteral("計算を終了しました。");
}

// Runs the event loop until the window says it has finished.
void WaitForFinish(TFormCalc* form)
{
    // The handler is connected before the first test, so a window already finished returns without
    // running the loop, and one that finishes later ends it. The connection ends with the loop.
    QEventLoop loop;
    QObject::connect(form->statusBar(), &QStatusBar::messageChanged, &loop, [&] {
        if (Finished(form))
            loop.quit();
    });
    if (!Finished(form))
        loop.exec();
}

struct TWindowTimes {
    TTimes FromShow;  // show() to the finished status
    TTimes WithCreation;  // the same, plus creating the calculator and the window
};

TWindowTimes TimeWindow(QWidget* owner, const TFactory& make, const TPersonList& persons,
                        const std::vector<std::int32_t>& items)
{
    // fromCreation starts before the window and calculator are made; fromShow starts only after
    // SetCalculator. Both are read after the finish, and deleting the window is not timed.
    const TStopwatch fromCreation;
    auto* form = new TFormCalc(TNumberFormat(), owner);
    form->SetCalculator(std::unique_ptr<TCalculator>(make(persons, items)), LabelsOf(persons));
    const TStopwatch fromShow;
    form->show();
    WaitForFinish(form);
    const TWindowTimes times{fromShow.Elapsed(), fromCreation.Elapsed()};
    // Deleted every round so windows do not pile up under the owner across rounds.
    delete form;
    return times;
}

// How long a start takes to show its window: the calculator made, the
// window made and shown, its first events handled.
int StartTime(int personCount, int rounds)
{
    // Five items keep the calculation small, so the figure is mostly the cost of the calculator
    // and window up to the first events.
    const TPersonList persons = RandomPersons(personCount, 5);
    const std::vector<std::int32_t> items{0, 1, 2, 3, 4};
    std::vector<double> wall;
    for (int r = 0; r < rounds; ++r) {
        const TStopwatch stopwatch;
        auto* form = new TFormCalc(TNumberFormat(), nullptr);
        form->SetCalculator(std::make_unique<TEuclideanCalculator>(persons, items), LabelsOf(persons));
        form->show();
        // One pass over the events queued so far, which includes those posted by show(), before
        // the clock is read.
        QCoreApplication::processEvents();
        wall.push_back(stopwatch.Elapsed().Wall);
        delete form;
    }
    std::printf("%d persons x 5 items: window shown %.3f s after the start (median of %d)\n", personCount, Median(wall),
                rounds);
    return 0;
}

int Benchmark(int personCount, int itemCount, int rounds, bool answers)
{
    const TPersonList persons = RandomPersons(personCount, itemCount, answers);
    std::vector<std::int32_t> items;
    for (int i = 0; i < itemCount; ++i)
        items.push_back(i);
    // One factory per measure, shared by the step, RunAll and window timings, so all three build
    // the same calculator.
    const struct {
        const char* name;
        TFactory make;
    } measures[] = {
        {"value similarity",
         [](const TPersonList& p, const std::vector<std::int32_t>& i) { return new TEuclideanCalculator(p, i); }},
        {"tendency similarity",
         [](const TPersonList& p, const std::vector<std::int32_t>& i) { return new TPearsonCalculator(p, i); }},
    };
    // Never shown: it only parents the result windows that TimeWindow creates and deletes.
    QMainWindow owner;
    std::printf("%d persons x %d items of %s, %d rounds, %u cores, medians in seconds\n", personCount, itemCount,
                answers ? "answers 1-5" : "reals", rounds, std::max(1u, std::thread::hardware_concurrency()));
    std::printf("window: show() to the finished status; window+: the same plus creating the\n"
                "calculator and the window; step: creating the calculator and every Step on one\n"
                "thread; runall: creating the calculator and RunAll on every core\n");
    std::printf("%-20s %-5s %8s %8s %8s %8s %12s %14s %s\n", "measure", "clock", "window", "window+", "step", "runall",
                "window/step", "window+/runall", "goal 1.3x");
    // Above 5,000 persons the step column prints 0 and window/step prints 0.0.
    const bool steps = personCount <= 5000;
    bool allMet = true;
    for (const auto& measure : measures) {
        std::vector<TTimes> window, windowWithCreation, engine, runAll;
        // Within each round the three timings run one after another, so any drift over time
        // touches each of them.
        for (int r = 0; r < rounds; ++r) {
            if (steps)
                engine.push_back(TimeEngine(measure.make, persons, items));
            runAll.push_back(TimeRunAll(measure.make, persons, items));
            const TWindowTimes times = TimeWindow(&owner, measure.make, persons, items);
            window.push_back(times.FromShow);
            windowWithCreation.push_back(times.WithCreation);
        }
        // One line per clock. The 1.3x goal is judged on each, so both must pass for allMet:
        // window+ 1.2 s against RunAll 1.0 s is met, 1.4 s is MISSED.
        for (const bool cpu : {false, true}) {
            const auto median = [cpu](const std::vector<TTimes>& times) {
                std::vector<double> values;
                for (const TTimes& t : times)
                    values.push_back(cpu ? t.Cpu : t.Wall);
                return Median(values);
            };
            const double w = median(window), wc = median(windowWithCreation), a = median(runAll);
            const double e = steps ? median(engine) : 0;
            const bool met = wc / a <= 1.3;
            allMet = allMet && met;
            std::printf("%-20s %-5s %8.3f %8.3f %8.3f %8.3f %12.3f %14.3f %s\n", measure.name, cpu ? "cpu" : "wall", w,
                        wc, e, a, steps ? w / e : 0.0, wc / a, met ? "met" : "MISSED");
        }
        // Each measure's lines appear before the next measure's rounds start, which can take long.
        std::fflush(stdout);
    }
    std::printf("goal: the window (with creation) within 1.3x of RunAll on every core: %s\n",
                allMet ? "met" : "MISSED");
    return 0;
}

// Persons in a few groups that follow the same pattern, so that the tendency
// similarity has values in every colour range.
TPersonList GroupedPersons(int persons, int items)
{
    // Three patterns of standard normal values. Person p follows pattern p % 3 with noise scaled
    // by 0.3 + 0.3 * (p % 5): p 0 gets 0.3, p 4 gets 1.5, and p 7 follows pattern 1 with 0.9.
    // Persons of one pattern with little noise correlate strongly, and persons of different
    // patterns correlate weakly.
    std::mt19937_64 random(7);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::vector<std::vector<double>> patterns(3);
    for (auto& pattern : patterns) {
        for (int i = 0; i < items; ++i)
            pattern.push_back(noise(random));
    }
    TPersonList list;
    for (int p = 0; p < persons; ++p) {
        const double spread = 0.3 + 0.3 * (p % 5);
        std::vector<long double> values;
        for (int i = 0; i < items; ++i)
            values.push_back(static_cast<long double>(patterns[p % 3][i] + spread * noise(random)));
        std::u16string name = u"人";
        for (char c : std::to_string(p + 1))
            name.push_back(static_cast<char16_t>(c));
        list.emplace_back(std::move(name), std::move(values));
    }
    return list;
}

void Settle(int milliseconds)
{
    QEventLoop settle;
    QTimer::singleShot(milliseconds, &settle, &QEventLoop::quit);
    settle.exec();
}

// The answers beyond the grid: a finished tendency window with the heat map
// in cluster order and the nearest persons of the first person
// (heatmap.png), and the exported picture of a larger matrix in cluster
// order (heatmap-image.png).
void ViewScreenshots(const QString& folder, QWidget* owner)
{
    std::vector<std::int32_t> items;
    for (int i = 0; i < 40; ++i)
        items.push_back(i);
    // 18 persons keep every cell of the grid and its heat map readable in one picture.
    auto* form = new TFormCalc(TNumberFormat(), owner);
    const TPersonList few = GroupedPersons(18, 40);
    form->SetCalculator(std::make_unique<TPearsonCalculator>(few, items), LabelsOf(few));
    form->SetMeasure(TMeasure::Tendency);
    form->resize(1240, 560);
    form->show();
    WaitForFinish(form);
    // The colour rules off, so that the heat map shows alone.
    for (const char* name : {"CheckBoxCellColor1", "CheckBoxCellColor2"})
        form->findChild<QCheckBox*>(QString::fromLatin1(name))->setChecked(false);
    form->findChild<QCheckBox*>(QStringLiteral("CheckBoxHeatMap"))->click();
    form->findChild<QRadioButton*>(QStringLiteral("RadioButtonOrderCluster"))->click();
    form->ShowNeighbours(0);
    // The five most alike and the five least.
    form->findChild<QSpinBox*>(QStringLiteral("SpinBoxNeighbourTop"))->setValue(5);
    Settle(300);
    form->grab().save(folder + QStringLiteral("/heatmap.png"));
    delete form;

    // A second window of 300 persons is needed only for the exported picture, which
    // RenderHeatMapImage draws from the grid's model after the switch to cluster order.
    form = new TFormCalc(TNumberFormat(), owner);
    const TPersonList many = GroupedPersons(300, 40);
    form->SetCalculator(std::make_unique<TPearsonCalculator>(many, items), LabelsOf(many));
    form->SetMeasure(TMeasure::Tendency);
    form->show();
    WaitForFinish(form);
    form->findChild<QRadioButton*>(QStringLiteral("RadioButtonOrderCluster"))->click();
    RenderHeatMapImage(*form->GetCalcDataGrid()->GetModel(), TNumberFormat(), form->font())
        .save(folder + QStringLiteral("/heatmap-image.png"));
    delete form;
}

// Pictures of a running and a finished window, for looking at the layout.
int Screenshots(const QString& folder)
{
    const TPersonList persons = GroupedPersons(4000, 40);
    std::vector<std::int32_t> items;
    for (int i = 0; i < 40; ++i)
        items.push_back(i);
    QMainWindow owner;
    owner.resize(900, 700);
    owner.show();
    // The owner is shown first, so the result window appears over a visible main window.
    auto* form = new TFormCalc(TNumberFormat(), &owner);
    form->SetCalculator(std::make_unique<TPearsonCalculator>(persons, items), LabelsOf(persons));
    form->SetMeasure(TMeasure::Tendency);
    form->show();
    QDir().mkpath(folder);
    // The grab runs inside the event loop that WaitForFinish starts, 150 ms after show.
    QTimer::singleShot(150, form, [form, folder] { form->grab().save(folder + QStringLiteral("/running.png")); });
    WaitForFinish(form);
    // This loop is run twice: a 300 ms pause here and a 200 ms pause after the panel clicks.
    QEventLoop settle;
    QTimer::singleShot(300, &settle, &QEventLoop::quit);
    settle.exec();
    form->grab().save(folder + QStringLiteral("/finished.png"));
    for (const char* name : {"CategoryPanel1", "CategoryPanel2"}) {
        // The first tool button found inside each panel is clicked; a panel without one is
        // skipped.
        if (auto* header = form->findChild<QWidget*>(QString::fromLatin1(name))->findChild<QToolButton*>())
            header->click();
    }
    QTimer::singleShot(200, &settle, &QEventLoop::quit);
    settle.exec();
    form->grab().save(folder + QStringLiteral("/panels.png"));
    delete form;
    ViewScreenshots(folder, &owner);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const bool screenshots = argc == 3 && std::string(argv[1]) == "--screenshots";
    // The benchmark and --start modes run offscreen unless a platform is already set. The variable
    // must be set before TApplication is made, and screenshot mode keeps the real display.
    if (!screenshots && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication application(argc, argv);
    if (screenshots)
        return Screenshots(QString::fromLocal8Bit(argv[2]));
    // --start PERSONS [ROUNDS], with 5 rounds by default.
    if (argc >= 3 && std::string(argv[1]) == "--start")
        return StartTime(std::atoi(argv[2]), argc > 3 ? std::atoi(argv[3]) : 5);
    // Plain mode: PERSONS ITEMS ROUNDS and an optional "answers", defaulting to 2000 persons, 50
    // items, 7 rounds and reals.
    const int persons = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int items = argc > 2 ? std::atoi(argv[2]) : 50;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 7;
    const bool answers = argc > 4 && std::string(argv[4]) == "answers";
    return Benchmark(persons, items, rounds, answers);
}
