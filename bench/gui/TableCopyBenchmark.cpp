// Times "表全体をコピー" of a finished results grid: building the
// tab-separated text of the whole matrix as shown (labels, 4 decimals) from
// the grid's model, and handing it to the clipboard. Prints the medians of
// a few rounds, the text's size and the process's peak memory.
//   bench_table_copy [persons] [rounds]        (runs offscreen)
#include <QApplication>
#include <QClipboard>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "ProcessFigures.h"
#include "TestLabels.h"
#include "calc/TEuclideanCalculator.h"
#include "common/TTableCopy.h"
#include "resultswindow/TCalcDataGrid.h"

namespace {

using Clock = std::chrono::steady_clock;

// Builds `persons` rows of `items` values drawn evenly from [-100, 100), named "人" plus the
// 1-based number (p = 0 gives "人1"). Widening each char is enough because std::to_string yields
// only ASCII digits. The fixed seed gives every run the same table.
TPersonList RandomPersons(int persons, int items)
{
    std::mt19937_64 random(20261217);
    std::uniform_real_distribution<double> value(-100.0, 100.0);
    TPersonList list;
    list.reserve(static_cast<std::size_t>(persons));
    for (int p = 0; p < persons; ++p) {
        std::vector<long double> values;
        for (int i = 0; i < items; ++i)
            values.push_back(static_cast<long double>(value(random)));
        std::u16string name = u"人";
        for (char c : std::to_string(p + 1))
            name.push_back(static_cast<char16_t>(c));
        list.emplace_back(std::move(name), std::move(values));
    }
    return list;
}

}  // namespace

int main(int argc, char** argv)
{
    // Set unconditionally, so any platform already in the environment is overridden and the run
    // never needs a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int personCount = argc > 1 ? std::atoi(argv[1]) : 4000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;

    // All ten items are selected, and RunAll finishes the whole matrix before the grid sees it, so
    // the rounds below time only the copy and not the calculation.
    TEuclideanCalculator calculator(RandomPersons(personCount, 10), {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    calculator.RunAll();
    TCalcDataGrid grid(TNumberFormat(), nullptr);
    grid.SetDecimals(4);
    grid.SetCalculator(&calculator, LabelsOf(calculator.GetPersons()));
    auto* copy = grid.findChild<TTableCopy*>();

    std::vector<double> textWall, textCpu, clipboardWall;
    qsizetype characters = 0;
    // Each round times two spans apart: building the text (wall clock and process processor time)
    // and handing it to the clipboard (wall clock only).
    for (int r = 0; r < rounds; ++r) {
        const auto start = Clock::now();
        const double cpu = CpuSeconds();
        QString text = copy->GetTableText();
        textWall.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        textCpu.push_back(CpuSeconds() - cpu);
        // Every round copies the same grid, so the last round's length stands for all of them.
        characters = text.size();
        const auto handed = Clock::now();
        QApplication::clipboard()->setText(text);
        clipboardWall.push_back(std::chrono::duration<double>(Clock::now() - handed).count());
    }
    // The rate uses the median processor time, not the wall time: 2,000,000 cells in 0.5 s of
    // processor time prints 4.0 million cells/s.
    const double cells = static_cast<double>(copy->GetTableCellCount());
    std::printf("%d persons (%.0f cells with labels), 4 decimals: text %.3f s wall, %.3f s processor "
                "(%.1f million cells/s), clipboard %.3f s; %lld characters; peak memory %ld MiB "
                "(medians of %d)\n",
                personCount, cells, Median(textWall), Median(textCpu), cells / Median(textCpu) / 1e6,
                Median(clipboardWall), static_cast<long long>(characters), PeakResidentKb() / 1024, rounds);
    return 0;
}
