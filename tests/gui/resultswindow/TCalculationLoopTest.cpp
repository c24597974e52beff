// The calculation loop on its own, without a window: pairs in order over
// time slices, progress, and the three ways it ends, stepped on the window's
// thread or computed ahead by worker threads.
#include <QtTest>

#include <QSignalSpy>

#include <cmath>
#include <cstring>
#include <memory>

#include "TestCalculator.h"
#include "TestPersons.h"
#include "calc/TEuclideanCalculator.h"
#include "calc/TPearsonCalculator.h"
#include "resultswindow/TCalculationLoop.h"

namespace {

using TPair = TTestCalculator::TPair;
using TPairs = std::vector<TPair>;

// Returns the first emission recorded by an Ended spy, read as a TCalcState from its first
// argument. If nothing was recorded, QList::value returns empty defaults, so the result is a
// default-constructed state rather than a crash.
TCalcState EndOf(const QSignalSpy& ended)
{
    return ended.value(0).value(0).value<TCalcState>();
}

// Position of a pair in pair order among n persons.
std::size_t PairIndex(TPair pair, int n)
{
    // Adds up the pairs of every earlier first person, since person i pairs with n-1-i later ones,
    // then adds the offset within the row. For n=3: {0,1}→0, {0,2}→1, {1,2}→2. For n=200 and
    // {60,150}: 199+198+…+140 = 10170, plus 150-60-1 = 89, gives 10259.
    std::size_t index = 0;
    for (int i = 0; i < pair.first; ++i)
        index += static_cast<std::size_t>(n - 1 - i);
    return index + static_cast<std::size_t>(pair.second - pair.first - 1);
}

// Every pair before the cursor shows `shown`, every pair after it reads 0.
bool ShownUpToTheCursor(const TCalculator& calculator, long double shown)
{
    // Walks every pair i<j and uses the calculator's pairs-done count as the cursor. A pair whose
    // index is below the cursor must read exactly `shown`, and every later pair exactly 0, so a
    // value computed ahead but not yet taken makes this false.
    const int n = calculator.GetPersonCount();
    for (int i = 0; i < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            const bool before = PairIndex({i, j}, n) < calculator.GetPairsDone();
            if (calculator.GetValue(i, j) != (before ? shown : 0))
                return false;
        }
    }
    return true;
}

}  // namespace

// Each private slot is one test case that QTest runs. A slot ending in _data supplies the rows for
// the slot of the same name.
class TCalculationLoopTest : public QObject {
    Q_OBJECT
private slots:
    void runsEveryPairOverSlicesAndFinishes();
    void endsAtOnceWithoutPairs();
    void cancelStopsBeforeTheNextPair_data();
    void cancelStopsBeforeTheNextPair();
    void cancelBeforeStartEndsWithoutAPair();
    void errorEndsTheLoopAsFailed();
    void stopEndsSilently();
    void workersGiveTheResultsOfRunAll();
    void cancelStopsTheWorkers();
    void workerErrorStopsAtTheFailingPair();
    void stopJoinsTheWorkers();
};

void TCalculationLoopTest::runsEveryPairOverSlicesAndFinishes()
{
    // 45 pairs of 2 ms each take several slices; the event loop runs between them.
    TTestCalculator calculator(TTestCalculator::Labels(10));
    // 10 persons give 10·9/2 = 45 pairs. At 2 ms each the run lasts about 90 ms, long enough to be
    // split into several slices.
    calculator.Delay = std::chrono::milliseconds(2);
    TCalculationLoop loop(calculator);
    QSignalSpy progress(&loop, &TCalculationLoop::Progress);
    QSignalSpy ended(&loop, &TCalculationLoop::Ended);
    bool eventLoopRanDuringTheRun = false;
    // The timer is queued during the first pair, so it fires only when control returns to the
    // event loop. If fewer than 45 pairs are computed at that moment, the loop yielded between
    // slices instead of running through in one go.
    calculator.OnPair = [&](TPair pair) {
        if (pair == TPair{0, 1})
            QTimer::singleShot(0, [&] { eventLoopRanDuringTheRun = calculator.Computed.size() < 45; });
    };
    loop.Start();
    QVERIFY(loop.IsRunning());
    // Ended arrives from the event loop, so QTRY waits for it rather than expecting it inside
    // Start.
    QTRY_COMPARE(ended.count(), 1);
    QCOMPARE(EndOf(ended), TCalcState::Finished);
    QVERIFY(!loop.IsRunning());
    QVERIFY(eventLoopRanDuringTheRun);
    QCOMPARE(calculator.Computed.size(), std::size_t(45));
    // Pair order runs row by row: (0,1) comes first and (8,9) last.
    QCOMPARE(calculator.Computed.front(), TPair(0, 1));
    QCOMPARE(calculator.Computed.back(), TPair(8, 9));
    QCOMPARE(loop.GetPairsDone(), quint64(45));

    // Progress after every slice but the last, rising, short of the end.
    QVERIFY(progress.count() >= 1);
    quint64 last = 0;
    // Argument 0 of each report is the pairs done and argument 1 the total, both read back as
    // std::uint64_t.
    for (const QList<QVariant>& report : progress) {
        const auto done = report.value(0).value<std::uint64_t>();
        QVERIFY(done > last && done < 45);
        QCOMPARE(report.value(1).value<std::uint64_t>(), std::uint64_t(45));
        last = done;
    }
    // Started once only.
    loop.Start();
    // The 10 ms wait gives any second run time to emit a second Ended.
    QTest::qWait(10);
    QCOMPARE(ended.count(), 1);
}

void TCalculationLoopTest::endsAtOnceWithoutPairs()
{
    // Zero and one person both give no pairs. Ended is compared straight after Start, so it must
    // be emitted synchronously inside Start.
    for (int persons : {0, 1}) {
        TTestCalculator calculator(TTestCalculator::Labels(persons));
        TCalculationLoop loop(calculator);
        QSignalSpy ended(&loop, &TCalculationLoop::Ended);
        loop.Start();
        QCOMPARE(ended.count(), 1);
        QCOMPARE(EndOf(ended), TCalcState::Finished);
    }
}

void TCalculationLoopTest::cancelStopsBeforeTheNextPair_data()
{
    QTest::addColumn<TPair>("cancelDuring");
    QTest::addColumn<int>("computed");
    QTest::addColumn<TCalcState>("end");
    // The pair the cancel comes in still counts, so a cancel during the k-th pair leaves k pairs
    // computed and done.
    QTest::newRow("first pair") << TPair{0, 1} << 1 << TCalcState::Cancelled;
    QTest::newRow("second pair") << TPair{0, 2} << 2 << TCalcState::Cancelled;
    // A cancel during the last pair changes nothing.
    QTest::newRow("last pair") << TPair{1, 2} << 3 << TCalcState::Finished;
}

void TCalculationLoopTest::cancelStopsBeforeTheNextPair()
{
    QFETCH(TPair, cancelDuring);
    QFETCH(int, computed);
    QFETCH(TCalcState, end);
    TTestCalculator calculator(TTestCalculator::Labels(3));
    TCalculationLoop loop(calculator);
    QSignalSpy ended(&loop, &TCalculationLoop::Ended);
    calculator.OnPair = [&](TPair pair) {
        // Cancel is called from the calculator's per-pair callback, that is, while the loop is in
        // the middle of that pair.
        if (pair == cancelDuring)
            loop.Cancel();
    };
    loop.Start();
    QTRY_COMPARE(ended.count(), 1);
    QCOMPARE(EndOf(ended), end);
    QCOMPARE(calculator.Computed.size(), std::size_t(computed));
    QCOMPARE(loop.GetPairsDone(), quint64(computed));
}

void TCalculationLoopTest::cancelBeforeStartEndsWithoutAPair()
{
    TTestCalculator calculator(TTestCalculator::Labels(3));
    TCalculationLoop loop(calculator);
    QSignalSpy ended(&loop, &TCalculationLoop::Ended);
    // A cancel before Start ends the loop synchronously. The later Start must then compute nothing
    // and emit no second Ended.
    loop.Cancel();
    QCOMPARE(ended.count(), 1);
    QCOMPARE(EndOf(ended), TCalcState::Cancelled);
    loop.Start();
    QTest::qWait(10);
    QVERIFY(calculator.Computed.empty());
    QCOMPARE(ended.count(), 1);
}

void TCalculationLoopTest::errorEndsTheLoopAsFailed()
{
    TTestCalculator calculator(TTestCalculator::Labels(3));
    // (0,2) is the second pair in order, so only (0,1) completes. The failing pair is neither
    // recorded nor counted as done.
    calculator.FailOn = {0, 2};
    TCalculationLoop loop(calculator);
    QSignalSpy ended(&loop, &TCalculationLoop::Ended);
    loop.Start();
    QTRY_COMPARE(ended.count(), 1);
    QCOMPARE(EndOf(ended), TCalcState::Failed);
    // For a Failed end, argument 1 of Ended carries the error text.
    QCOMPARE(ended.value(0).value(1).toString(), QStringLiteral("浮動小数点数のエラーです。"));
    QCOMPARE(calculator.Computed, TPairs({{0, 1}}));
    QCOMPARE(loop.GetPairsDone(), quint64(1));
}

void TCalculationLoopTest::stopEndsSilently()
{
    // Stopped inside a pair: that pair is the last, and no end is reported.
    TTestCalculator calculator(TTestCalculator::Labels(5));
    TCalculationLoop loop(calculator);
    QSignalSpy ended(&loop, &TCalculationLoop::Ended);
    calculator.OnPair = [&](TPair pair) {
        // For 5 persons, (0,3) is the third pair after (0,1) and (0,2), hence 3 computed.
        if (pair == TPair{0, 3})
            loop.Stop();
    };
    loop.Start();
    // A fixed wait is used rather than QTRY, because the check is that no Ended ever arrives.
    QTest::qWait(20);
    QCOMPARE(calculator.Computed.size(), std::size_t(3));
    QCOMPARE(ended.count(), 0);
    QVERIFY(!loop.IsRunning());
}

void TCalculationLoopTest::workersGiveTheResultsOfRunAll()
{
    // Random reals take the long double loops; answers 1 to 5 the exact sums.
    TPersonList reals = TestPersons::Random(400, 12, 31);
    // Keeps the same names and shape as the reals, but each value becomes 1 + (truncated |v| mod
    // 5). For example -7.3 gives 7 mod 5 = 2, so 3; every value ends up an integer from 1 to 5.
    TPersonList answers = reals;
    for (TPerson& person : answers) {
        std::vector<long double> values = person.Values();
        for (long double& v : values)
            v = 1 + static_cast<int>(std::fabs(v)) % 5;
        person = TPerson(person.Name(), values);
    }
    const std::vector<std::int32_t> items{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    for (const TPersonList* persons : {&reals, &answers}) {
        // There are two identical calculators per kind: `shown` runs through the loop and
        // `reference` through RunAll, and their values must agree.
        const std::unique_ptr<TCalculator> calculators[][2] = {
            {std::make_unique<TEuclideanCalculator>(*persons, items),
             std::make_unique<TEuclideanCalculator>(*persons, items)},
            {std::make_unique<TPearsonCalculator>(*persons, items),
             std::make_unique<TPearsonCalculator>(*persons, items)},
        };
        for (const auto& [shown, reference] : calculators) {
            reference->RunAll();
            TCalculationLoop loop(*shown);
            QSignalSpy progress(&loop, &TCalculationLoop::Progress);
            QSignalSpy ended(&loop, &TCalculationLoop::Ended);
            loop.Start();
            QTRY_COMPARE(ended.count(), 1);
            QCOMPARE(EndOf(ended), TCalcState::Finished);
            QCOMPARE(loop.GetPairsDone(), reference->GetPairCount());
            // Once Ended has been seen, no worker may still be running.
            QCOMPARE(loop.GetRunningWorkers(), 0u);
            quint64 last = 0;
            for (const QList<QVariant>& report : progress) {
                QVERIFY(report.value(0).value<std::uint64_t>() > last);
                last = report.value(0).value<std::uint64_t>();
            }
            // 400 persons give 79,800 pairs, compared one by one.
            for (int i = 0; i < 400; ++i) {
                for (int j = i + 1; j < 400; ++j) {
                    const long double a = shown->GetValue(i, j), b = reference->GetValue(i, j);
                    // memcmp over 10 bytes requires identical bits in the first ten bytes of each
                    // long double, not merely values that compare equal.
                    if (std::memcmp(&a, &b, 10) != 0)
                        QFAIL(qPrintable(QStringLiteral("pair %1,%2 differs").arg(i).arg(j)));
                }
            }
        }
    }
}

void TCalculationLoopTest::cancelStopsTheWorkers()
{
    // 40 persons give 780 pairs at 2 ms each, so the run is still going when the first progress
    // report arrives.
    TTestCalculator calculator(TTestCalculator::Labels(40));
    calculator.Threaded = true;
    calculator.Delay = std::chrono::milliseconds(2);
    TCalculationLoop loop(calculator);
    QSignalSpy ended(&loop, &TCalculationLoop::Ended);
    QSignalSpy progress(&loop, &TCalculationLoop::Progress);
    loop.Start();
    QTRY_VERIFY(progress.count() >= 1);
    QVERIFY(loop.GetRunningWorkers() > 0);
    // This is the cursor at the moment of the cancel. Afterwards neither the loop's count nor the
    // calculator's may move past it.
    const std::uint64_t shown = loop.GetPairsDone();
    loop.Cancel();
    // Nothing more is shown, and the workers are gone by the end.
    QTRY_COMPARE(ended.count(), 1);
    QCOMPARE(EndOf(ended), TCalcState::Cancelled);
    QCOMPARE(loop.GetPairsDone(), shown);
    QCOMPARE(calculator.GetPairsDone(), shown);
    QCOMPARE(loop.GetRunningWorkers(), 0u);
    // Counts the pairs the workers actually computed, which can exceed the shown cursor. It must
    // stay below the total and stop growing once the loop has ended.
    const std::size_t computed = calculator.ComputedCount();
    QVERIFY(computed < calculator.GetPairCount());
    QTest::qWait(20);
    QCOMPARE(calculator.ComputedCount(), computed);
    // Values computed ahead, past the cursor, must not have reached the calculator's visible
    // results.
    QVERIFY(ShownUpToTheCursor(calculator, 0.25L));
}

void TCalculationLoopTest::workerErrorStopsAtTheFailingPair()
{
    // Many chunks ahead of the failing pair, and more after it.
    const int n = 200;
    // For 200 persons this pair has index 10259 of 19,900, so there is plenty of work both ahead
    // of it and after it.
    const TPair failing{60, 150};
    TTestCalculator calculator(TTestCalculator::Labels(n));
    calculator.Threaded = true;
    calculator.FailOn = failing;
    TCalculationLoop loop(calculator);
    QSignalSpy ended(&loop, &TCalculationLoop::Ended);
    loop.Start();
    QTRY_COMPARE(ended.count(), 1);
    QCOMPARE(EndOf(ended), TCalcState::Failed);
    QCOMPARE(ended.value(0).value(1).toString(), QStringLiteral("浮動小数点数のエラーです。"));
    // Every pair before the failing one is shown, and the cursor stops exactly on it.
    QCOMPARE(loop.GetPairsDone(), quint64(PairIndex(failing, n)));
    QCOMPARE(calculator.GetPairsDone(), quint64(PairIndex(failing, n)));
    QCOMPARE(loop.GetRunningWorkers(), 0u);
    QVERIFY(ShownUpToTheCursor(calculator, 0.25L));
}

void TCalculationLoopTest::stopJoinsTheWorkers()
{
    TTestCalculator calculator(TTestCalculator::Labels(40));
    calculator.Threaded = true;
    calculator.Delay = std::chrono::milliseconds(2);
    TCalculationLoop loop(calculator);
    QSignalSpy ended(&loop, &TCalculationLoop::Ended);
    loop.Start();
    // Waits for at least three computed pairs so that Stop lands in the middle of the run.
    QTRY_VERIFY(calculator.ComputedCount() >= 3);
    // Stop returns only after the workers are joined, so the counts are checked straight after it
    // with no wait.
    loop.Stop();
    QCOMPARE(loop.GetRunningWorkers(), 0u);
    QVERIFY(!loop.IsRunning());
    const std::size_t computed = calculator.ComputedCount();
    QTest::qWait(20);
    QCOMPARE(calculator.ComputedCount(), computed);
    QCOMPARE(ended.count(), 0);
}

int RunCalculationLoopTest(int argc, char** argv)
{
    // qExec runs every slot of the object with the given command-line arguments and returns the
    // number of failed tests.
    TCalculationLoopTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "TCalculationLoopTest.moc"
